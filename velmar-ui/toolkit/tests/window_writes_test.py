#!/usr/bin/env python3
"""The check of values a window shows and nothing writes, on a small program
made here and read by clang as the check reads the tree: each kind of write
it must see, each kind of miss it must report, and what it must leave alone
(a field of another type of the same name, a toolkit program's own record,
a named constant that is the default, a word in the QML that is no binding,
a Binding of another object); a default named or passed through a helper's
parameter is still a default, a variable given its value later is none; so
is a default a lambda is given, returns or writes in its body, a lambda's
own default parameter, a macro whose body holds the default; a write in a
library only the tests link is no program's, whichever generator built it."""
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cmake"))
import window_writes  # noqa: E402

PROPERTIES = """\
VELMAR_TEXT(title_text, "")
VELMAR_TEXT(author_text, "")
VELMAR_TEXT(by_alias, "")
VELMAR_INT(count, 0)
VELMAR_BOOL(shown, false)
VELMAR_LENGTH(box_width, 884)
VELMAR_TEXT(fixed_word, "English", unwritten="the one dictionary's name")
VELMAR_TEXT(stale_word, "", unwritten="nothing was meant to write it")
VELMAR_FLOAT(dragged, 0)
VELMAR_TEXT(bound_by_name, "")
VELMAR_ROWS(Row, rows)
VELMAR_TEXT(nobody_reads, "")
VELMAR_TEXT(test_only, "")
VELMAR_LENGTH(depth, 0)
VELMAR_TEXT(title, "")
VELMAR_BOOL(dark_mode, false)
VELMAR_BOOL(has_light, false)
VELMAR_INT(level, 0)
VELMAR_TEXT(back_label, "My Apps")
VELMAR_TEXT(only_a_word, "")
VELMAR_INT(pen_level, -1)
VELMAR_TEXT(battery, "")
VELMAR_FLOAT(status_width, 0)
VELMAR_INT(marker, -1)
VELMAR_INT(steps, 0)
VELMAR_INT(pages, 0)
VELMAR_INT(zoom, 100)
VELMAR_TEXT(caption, "")
VELMAR_INT(rows_shown, 0)
VELMAR_BOOL(busy, false)
VELMAR_INT(margin, 0)
VELMAR_TEXT(mode_word, "")
VELMAR_TEXT(note_text, "")
VELMAR_TEXT(label_word, "")
VELMAR_BOOL(dark_pages, false)
VELMAR_BOOL(night, false)
VELMAR_BOOL(lit, false)
VELMAR_INT(lit_level, 0)
"""

DERIVED = "VELMAR_DERIVED(bool, wide)\n"

QML = """\
Item {
    id: root
    property WindowModel win
    // text: win.nobody_reads  (a comment is not a binding)
    Text { text: root.win.title_text + win.author_line + win.by_alias + win.count }
    Rectangle { visible: win.shown; width: win.box_width; height: win.wide ? 1 : 0 }
    Text { text: win.fixed_word + win.stale_word + win.bound_by_name + win.test_only; y: win.depth }
    Repeater { model: win.rows }
    Slider { onMoved: win.dragged = value }
    Binding { target: win; property: "bound_by_name"; value: 3 }
    HeaderBar { title: root.win.title; back_label: win.back_label; light: win.has_light; level: win.level }
    // Look's own switch, not the window's.
    Binding { target: Look; property: "dark_mode"; value: win.dark_mode }
    // The word, not the window's row.
    Text { text: "only_a_word"; property string only_a_word: "x" }
    Text { text: win.pen_level + win.battery + win.status_width + win.marker + win.steps + win.pages }
    Text { text: win.zoom + win.caption + win.rows_shown + win.busy + win.margin + win.mode_word + win.note_text }
    Text { text: win.label_word + win.dark_pages + win.night + win.lit + win.lit_level }
}
"""

# What the generator would write: the window's handle with its setters and
# the plain view record, in the window's own folder.
HANDLE = """\
#pragma once
#include <string>
#include <vector>
struct Row { int n = 0; };
class WindowHandle {
public:
    void set_title_text(const std::string& v) const;
    void set_author_text(const std::string& v) const;
    void set_author_line(const std::string& v) const;
    void set_box_width(float v) const;
    void set_shown(bool v) const;
    void set_stale_word(const std::string& v) const;
    void set_rows(const std::vector<Row>& v) const;
    void set_test_only(const std::string& v) const;
    // The generator's own code writes through its setters: not a writer.
    void reset() const { set_nobody(std::string("x")); }
    void set_nobody(const std::string& v) const;
    // The generated setters take their value by const reference.
    void set_pen_level(const int& v) const;
    void set_battery(const std::string& v) const;
    void set_marker(const int& v) const;
    void set_pages(const int& v) const;
    void set_zoom(const int& v) const;
    void set_caption(const std::string& v) const;
    void set_busy(const bool& v) const;
    void set_mode_word(const std::string& v) const;
    void set_note_text(const std::string& v) const;
    void set_label_word(const std::string& v) const;
    void set_dark_pages(bool v) const;
    void set_night(bool v) const;
    void set_lit(bool v) const;
    void set_lit_level(int v) const;
};
"""

VIEW = """\
#pragma once
#include <string>
struct ProgView {
    std::string title = "";
    std::string back_label = "My Apps";
    bool dark_mode = false;
    bool has_light = false;
    int count = 0;
    std::string by_alias = "";
    float depth = 0;
    int level = 0;
    std::string only_a_word = "";
    float status_width = 0;
    int steps = 0;
    int rows_shown = 0;
    int margin = 0;
};
"""

# The toolkit: a start-up template every app instantiates with its own
# record, and a demo program of its own whose record has a title too.
TOOLKIT_START = """\
#pragma once
namespace toolkit {
template <class View> void start(View& view) { view.has_light = true; }
}
"""

DEMO_VIEW = """\
#pragma once
#include <string>
struct DemoView { std::string title = ""; bool dark_mode = false; };
"""

DEMO = """\
#include "demo_view.h"
void demo(DemoView& view) {
    view.title = "Toolkit";
    view.dark_mode = true;
}
"""

LOGIC = """\
#include <string>
#include <tuple>
#include <utility>
#include "view.h"
#include "window_handle.h"
#include "window_view.h"
#include "toolkit/start.h"
struct Place { std::string title; bool open = false; std::string word; };
// Another type with the same field names as the window's rows.
struct Settings { int level = 0; std::string title; bool dark_mode = false; };
constexpr int kNoLevel = 0;
std::pair<float, float> pair();
std::vector<Row> make_rows(const View& v);
void publish(const WindowHandle& w, const View& v) {
    w.set_title_text(v.title);       // a setter
    w.set_author_line(std::string());  // through its alias, with its blank default only
    w.set_box_width(884);            // the figure its row gives, and no other
    w.set_shown(false);
    w.set_shown(v.open);             // a blank and a real value: written
    w.set_stale_word(v.word);
    w.set_rows(make_rows(v));
}
void put(float& into, float value) { into = value; }
void fill(ProgView& out, Settings& s) {
    toolkit::start(out);             // the toolkit's template, with this record
    out.count = 3;                   // a view record's field
    out.by_alias = "x";
    put(out.depth, 2.5f);            // handed to be written
    out.level = kNoLevel;            // its blank through a named constant
    out.back_label = "My Apps";      // its own default, as itself
    s.level = 4;                     // not the window's
    s.title = "Settings";
    s.dark_mode = true;
}
View::View(int w) : width(w), height{w} {}
void learn(View& v, const Place& p) {
    v.place.title = p.title;         // a part of it written writes it
    v.marks.push_back(1);
    std::tie(v.light, v.warmth) = pair();
    v.open = p.open;
    v.word = p.word;
    v.title = p.title;
    // v.ghost = 1;  (a comment writes nothing)
    if (v.open && v.ghost && v.rate > 0) {}
    (void)(v.width + v.height + v.place.title.size() + v.marks.size() + v.light + v.warmth + v.title.size());
}
void later(View& v) {
    v.told = v.spare + 1;
}
float measure(const View& v);
constexpr int kNoPen = -1;
const std::string kNoBattery = std::string();
void show_marker(const WindowHandle& w, int level) { w.set_marker(level); }
void count_steps(ProgView& out, int n) { out.steps = n; }
void show_pages(const WindowHandle& w, const int n = 0) { w.set_pages(n); }
void status(const WindowHandle& w, ProgView& out, const View& v) {
    w.set_pen_level(kNoPen);         // its default, named, as the setter's reference
    w.set_battery(kNoBattery);       // the same, of a class
    float width = 0;
    width = measure(v);              // a variable given its real value later
    out.status_width = width;
    show_marker(w, -1);              // its default, through a helper's parameter
    count_steps(out, 0);
    show_pages(w, 0);                // a helper passed its default, and a real value (its own default is none)
    show_pages(w, v.ghost);
}
// Written through lambdas, with the default as a lambda's parameter, what
// it returns or in its body; by macros whose bodies hold the default.
#define SETTLE(w) (w).set_busy(false)
#define NO_MARGIN 0
#define QStringLiteral(text) std::string(text)
void through_lambdas(const WindowHandle& w, ProgView& out, const View& v) {
    auto zoom_to = [&](int z = 100) { w.set_zoom(z); };
    zoom_to();                       // the lambda's own default
    w.set_caption([] { return std::string(); }());
    auto clear = [&] { out.rows_shown = 0; };
    clear();
    SETTLE(w);
    out.margin = NO_MARGIN;
    w.set_note_text([&] { if (v.open) return v.word; return std::string(); }());  // one real value: written
    w.set_label_word(QStringLiteral(""));  // a macro of the text's own: as written
    const auto put = [&](bool on) { w.set_dark_pages(on); };
    put(false);                      // a captured lambda handed the default
    [&] { w.set_night(false); }();   // called where it is made, the default in its body
    const auto light = [&](bool on) { w.set_lit(on); };
    light(v.open);                   // a real value: written
    [&] { w.set_lit_level(v.ghost); }();
}
"""

# A unit of a library only the tests link: no program runs what it writes.
UNLINKED_CPP = """\
#include "view.h"
#include "window_handle.h"
void offline(const WindowHandle& w, const View& v) { w.set_mode_word(v.word); }
"""

TEST_CPP = """\
#include "view.h"
#include "window_handle.h"
void poke(const WindowHandle& w, View& v) { w.set_test_only("seen"); v.rate = 2; }
"""

MODEL = """\
#pragma once
#include <string>
#include <vector>
struct Inner { std::string title; };
class View {
public:
    View(int w);
    int width = 0, height = 0;
    Inner place;
    std::vector<int> marks;
    float light = 0, warmth = 0;
    bool open = false;
    std::string title, word;
    int ghost;
    double rate = 1.5;  // read, and written only by a test
    int unused_field;   // neither read nor written: not this check's
    int spare = 0;      // unwritten: read by a page nothing opens yet
    int told = 0;       // unwritten: once true, and now assigned
    bool wide() const { return width > 2; }
    static constexpr int kMost = 3;
private:
    int helper(int x) const { return x; }
};
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


@unittest.skipUnless(window_writes.clang_query(), "clang-query 16 or later (clang-tools-16) reads the program")
class WindowWrites(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.root = self.tmp.name
        self.prog = prog = os.path.join(root, "prog")
        self.build = os.path.join(root, "build")
        write(os.path.join(prog, "window", "properties.def"), PROPERTIES)
        write(os.path.join(prog, "window", "derived.def"), DERIVED)
        write(os.path.join(prog, "window", "aliases.def"), "VELMAR_ALIAS(author_line, author_text)\n"
              "VELMAR_ALIAS(old_alias, by_alias)\n")
        write(os.path.join(prog, "qml", "Page.qml"), QML)
        write(os.path.join(prog, "src", "logic.cpp"), LOGIC)
        write(os.path.join(prog, "src", "view.h"), MODEL)
        write(os.path.join(prog, "tests", "logic_test.cpp"), TEST_CPP)
        write(os.path.join(prog, "src", "unlinked.cpp"), UNLINKED_CPP)
        write(os.path.join(self.build, "prog_window", "window_handle.h"), HANDLE)
        write(os.path.join(self.build, "prog_window", "window_view.h"), VIEW)
        write(os.path.join(root, "toolkit", "include", "toolkit", "start.h"), TOOLKIT_START)
        write(os.path.join(self.build, "demo_window", "demo_view.h"), DEMO_VIEW)
        write(os.path.join(root, "toolkit", "src", "demo.cpp"), DEMO)
        self.tables = os.path.join(self.build, "window-tables")
        self.list_window()
        self.compile_commands()

    def tearDown(self):
        self.tmp.cleanup()

    def compile_commands(self, compiler=("clang++",), makefiles=False, more_units=()):
        """The build's compile commands and its link records; `makefiles`:
        as CMake's default generator writes them, each unit compiled in its
        target's folder with a dependency file beside its object, made here
        by the compiler (g++ -M) as the build would, each target's link
        command in its link.txt, and no record of ninja's; else as ninja's
        build.ninja holds them. The program links logic.cpp (and any unit
        added), the toolkit's demo its own; the library of unlinked.cpp is
        linked by the tests alone."""
        flags = ["-I" + os.path.join(self.build, d) for d in ("prog_window", "demo_window")]
        flags += ["-I" + os.path.join(self.prog, "src"), "-I" + os.path.join(self.root, "toolkit", "include")]
        units = [(os.path.join(self.prog, "src", "logic.cpp"), "prog"),
                 (os.path.join(self.prog, "tests", "logic_test.cpp"), "prog_tests"),
                 (os.path.join(self.prog, "src", "unlinked.cpp"), "prog_unlinked"),
                 (os.path.join(self.root, "toolkit", "src", "demo.cpp"), "demo")]
        units += [(u, "prog") for u in more_units]
        directory = os.path.join(self.build, "prog") if makefiles else self.build
        entries, objects = [], {}
        for u, target in units:
            args = list(compiler) + ["-std=c++20"] + flags
            obj = "CMakeFiles/%s.dir/%s.o" % (target, os.path.relpath(u, self.root))
            if not makefiles:
                obj = "prog/" + obj
            os.makedirs(os.path.join(directory, os.path.dirname(obj)), exist_ok=True)
            args += ["-o", obj]
            if makefiles:
                args[-2:-2] = ["-MD", "-MT", obj, "-MF", obj + ".d"]
                subprocess.run(["g++", "-std=c++20", *flags, "-M", "-MT", obj, "-MF", obj + ".d", u],
                               cwd=directory, check=True)
            objects.setdefault(target, []).append(obj)
            entries.append({"directory": directory, "file": u, "arguments": args + ["-c", u]})
        write(os.path.join(self.build, "compile_commands.json"), json.dumps(entries))
        # What each target is made of and links, as each generator records it.
        programs = {"prog": [], "demo": [], "prog_tests": ["libprog_unlinked.a"]}
        ninja = os.path.join(self.build, "build.ninja")
        if makefiles:
            if os.path.exists(ninja):
                os.remove(ninja)
            for target, libs in programs.items():
                write(os.path.join(directory, "CMakeFiles", target + ".dir", "link.txt"),
                      " ".join(["/usr/bin/c++", "-O2"] + objects[target] + ["-o", target] + libs) + "\n")
            write(os.path.join(directory, "CMakeFiles", "prog_unlinked.dir", "link.txt"),
                  "/usr/bin/ar qc libprog_unlinked.a %s\n/usr/bin/ranlib libprog_unlinked.a\n"
                  % " ".join(objects["prog_unlinked"]))
        else:
            lines = ["# A few of the records CMake writes.", "include CMakeFiles/rules.ninja", ""]
            for target, libs in programs.items():
                lines.append("build prog/%s: CXX_EXECUTABLE_LINKER__%s_Debug %s%s" % (
                    target, target, " ".join(objects[target]), "".join(" | prog/" + lib for lib in libs)))
                lines.append("  LINK_LIBRARIES = %s" % " ".join("prog/" + lib for lib in libs))
            lines.append("build prog/libprog_unlinked.a: CXX_STATIC_LIBRARY_LINKER__prog_unlinked_Debug %s || "
                         "cmake_object_order_depends_target_prog_unlinked" % " ".join(objects["prog_unlinked"]))
            lines.append("build all: phony prog/prog prog/demo prog/prog_tests prog/libprog_unlinked.a")
            write(ninja, "\n".join(lines) + "\n")

    def list_window(self, extra=""):
        prog, build = self.prog, self.build
        write(os.path.join(self.tables, "prog.window"), textwrap.dedent("""\
            properties {prog}/window/properties.def
            derived {prog}/window/derived.def
            aliases {prog}/window/aliases.def
            generated {build}/prog_window
            cpp {prog}
            qml {prog}
            model {prog}/src/view.h:View
            """).format(prog=prog, build=build) + extra)

    def run_check(self):
        out, err = io.StringIO(), io.StringIO()
        with redirect_stdout(out), redirect_stderr(err):
            status = window_writes.main(["--tables", self.tables, "--build", self.build, "--jobs", "2"])
        lines = [line.replace(self.root + "/", "") for line in out.getvalue().splitlines()]
        return status, lines, err.getvalue()

    def test_reports_each_value_nothing_gives_and_only_those(self):
        # The toolkit's folder among the program's, as it once was for every
        # app with the shared rows: its demo's own title is no writer of
        # this window's.
        self.list_window("cpp %s/toolkit\n" % self.root)
        status, lines, err = self.run_check()
        self.assertEqual(status, 1, err)
        self.assertEqual(lines, [
            "prog: prog/window/properties.def:2: author_text is written only with its default "
            "(std::string(), at prog/src/logic.cpp:16)",
            "prog: prog/window/properties.def:6: box_width is written only with its default "
            "(884, at prog/src/logic.cpp:17)",
            "prog: prog/window/properties.def:8: stale_word says unwritten=\"nothing was meant to write it\", "
            "but prog/src/logic.cpp:20 writes it",
            "prog: prog/window/properties.def:13: test_only is bound by a page and nothing writes it",
            "prog: prog/window/properties.def:15: title is bound by a page and nothing writes it",
            "prog: prog/window/properties.def:16: dark_mode is bound by a page and nothing writes it",
            "prog: prog/window/properties.def:18: level is written only with its default "
            "(0, at prog/src/logic.cpp:29)",
            "prog: prog/window/properties.def:19: back_label is written only with its default "
            "(\"My Apps\", at prog/src/logic.cpp:30)",
            "prog: prog/window/properties.def:21: pen_level is written only with its default "
            "(-1, at prog/src/logic.cpp:57)",
            "prog: prog/window/properties.def:22: battery is written only with its default "
            "(std::string(), at prog/src/logic.cpp:58)",
            "prog: prog/window/properties.def:24: marker is written only with its default "
            "(-1, at prog/src/logic.cpp:62)",
            "prog: prog/window/properties.def:25: steps is written only with its default "
            "(0, at prog/src/logic.cpp:63)",
            "prog: prog/window/properties.def:27: zoom is written only with its default "
            "(100, at prog/src/logic.cpp:74)",
            "prog: prog/window/properties.def:28: caption is written only with its default "
            "(std::string(), at prog/src/logic.cpp:75)",
            "prog: prog/window/properties.def:29: rows_shown is written only with its default "
            "(0, at prog/src/logic.cpp:76)",
            "prog: prog/window/properties.def:30: busy is written only with its default "
            "(false, at prog/src/logic.cpp:78)",
            "prog: prog/window/properties.def:31: margin is written only with its default "
            "(0, at prog/src/logic.cpp:79)",
            "prog: prog/window/properties.def:32: mode_word is written only where no program links it "
            "(at prog/src/unlinked.cpp:3)",
            "prog: prog/window/properties.def:34: label_word is written only with its default "
            "(QStringLiteral(\"\"), at prog/src/logic.cpp:81)",
            "prog: prog/window/properties.def:35: dark_pages is written only with its default "
            "(false, at prog/src/logic.cpp:83)",
            "prog: prog/window/properties.def:36: night is written only with its default "
            "(false, at prog/src/logic.cpp:84)",
            "prog: prog/src/view.h:14: View::ghost is read and never assigned",
            "prog: prog/src/view.h:15: View::rate is read and never assigned (it keeps its initial value)",
            "prog: prog/src/view.h:18: View::told says unwritten: once true, and now assigned, but "
            "prog/src/logic.cpp:48 assigns it",
        ])
        self.assertIn("24 value(s)", err)

    def test_passes_once_each_is_written_or_says_why_not(self):
        with open(os.path.join(self.prog, "src", "logic.cpp"), "a", encoding="utf-8") as f:
            f.write("void more(const WindowHandle& w, View& v, ProgView& out, int level) {\n"
                    "    w.set_author_text(v.word);\n    w.set_test_only(v.title);\n    w.set_box_width(900);\n"
                    "    v.ghost = 4;\n    v.rate += 1;\n    out.title = v.title;\n    out.dark_mode = v.open;\n"
                    "    out.level = level;\n    out.back_label = \"Home\";\n"
                    "    w.set_pen_level(v.ghost);\n    w.set_battery(v.word);\n    show_marker(w, 2);\n"
                    "    count_steps(out, level);\n    w.set_mode_word(v.word);\n}\n")
        # The lambdas and the macros given real values; the row the
        # unlinked unit writes written where the program links it (above).
        logic = os.path.join(self.prog, "src", "logic.cpp")
        with open(logic, encoding="utf-8") as f:
            code = f.read()
        for old, new in (("zoom_to();", "zoom_to(v.ghost);"),
                         ("put(false);", "put(v.open);"),
                         ("w.set_night(false); }();", "w.set_night(v.open); }();"),
                         ("[] { return std::string(); }()", "[&] { return v.word; }()"),
                         ("out.rows_shown = 0;", "out.rows_shown = v.ghost;"),
                         ("(w).set_busy(false)", "(w).set_busy(true)"),
                         ("#define NO_MARGIN 0", "#define NO_MARGIN 12"),
                         ('QStringLiteral("")', 'QStringLiteral("Label")')):
            self.assertIn(old, code)
            code = code.replace(old, new)
        write(logic, code)
        model = MODEL.replace("int told = 0;       // unwritten: once true, and now assigned", "int told = 0;")
        write(os.path.join(self.prog, "src", "view.h"), model)
        props = PROPERTIES.replace('VELMAR_TEXT(stale_word, "", unwritten="nothing was meant to write it")',
                                   'VELMAR_TEXT(stale_word, "")')
        write(os.path.join(self.prog, "window", "properties.def"), props)
        status, lines, err = self.run_check()
        self.assertEqual((status, lines), (0, ["window_writes: 1 window(s), every bound value has a writer"]), err)

    @unittest.skipUnless(subprocess.run(
        ["clang++-16", "--target=arm-linux-gnueabihf", "-x", "c++", "-fsyntax-only", "-"], input="#include <string>\n",
        capture_output=True, text=True).returncode == 0 if shutil.which("clang++-16") else False,
        "the devices' C++ headers (g++-arm-linux-gnueabihf) are not installed")
    def test_a_cross_compilers_units_are_read_as_the_devices_build_them(self):
        # The devices' build: its compiler's flags name the device's CPU,
        # which clang takes for the host's unless it is told the triple.
        host = self.run_check()
        self.compile_commands(("/usr/bin/arm-linux-gnueabihf-g++-12", "-march=armv7-a", "-mfpu=neon",
                               "-mfloat-abi=hard"))
        cross = self.run_check()
        self.assertNotIn("could not read it", cross[2])
        self.assertEqual(cross[:2], host[:2], cross[2])
        self.assertEqual(cross[0], 1)

    def test_a_makefiles_build_reads_the_units_its_dependency_files_name(self):
        # CMake's default generator keeps no record of ninja's: which units
        # include the window's headers comes from the compiler's dependency
        # file beside each object. A unit that includes none of them is not
        # read, even one clang could not read.
        status, lines, err = self.run_check()
        other = os.path.join(self.prog, "src", "other.cpp")
        write(other, "#include <string>\nvoid other() { undeclared_call(); }\n")
        self.compile_commands(makefiles=True, more_units=[other])
        self.assertFalse(os.path.exists(os.path.join(self.build, ".ninja_deps")))
        made = self.run_check()
        self.assertEqual(made[:2], (status, lines), made[2])
        # A unit not built yet has no dependency file: it is read, and what
        # clang cannot read stops the check.
        os.remove(os.path.join(self.build, "prog", "CMakeFiles", "prog.dir", "prog", "src", "other.cpp.o.d"))
        status, lines, err = self.run_check()
        self.assertEqual(status, 2, lines)
        self.assertIn("other.cpp: clang could not read it", err)

    def test_a_lambda_using_a_structured_binding_is_read(self):
        # Valid C++20 that clang 14 took for an error, in a unit of the window.
        with open(os.path.join(self.prog, "src", "logic.cpp"), "a", encoding="utf-8") as f:
            f.write("int sum() { auto [a, b] = pair(); auto add = [&] { return a + b; }; return int(add()); }\n")
        status, lines, err = self.run_check()
        self.assertNotIn("could not read it", err)
        self.assertEqual(status, 1, err)

    def test_a_build_without_link_records_stops_it(self):
        # Without them the test-only library's write would pass for the
        # program's, and mode_word for written.
        os.remove(os.path.join(self.build, "build.ninja"))
        status, lines, err = self.run_check()
        self.assertEqual((status, lines), (2, []), err)
        self.assertIn("keeps no record of what its programs link", err)

    def test_a_table_it_cannot_read_stops_it(self):
        write(os.path.join(self.prog, "window", "properties.def"), 'VELMAR_TEXT(word, "", unwritten=no)\n')
        status, lines, err = self.run_check()
        self.assertEqual(status, 2)
        self.assertIn("unwritten= says in a string literal why nothing writes the row", err)

    def test_code_clang_cannot_read_stops_it(self):
        # A unit that does not compile is not read as writing nothing.
        with open(os.path.join(self.prog, "src", "logic.cpp"), "a", encoding="utf-8") as f:
            f.write("void broken() { undeclared_call(); }\n")
        status, lines, err = self.run_check()
        self.assertEqual(status, 2, lines)
        self.assertIn("logic.cpp: clang could not read it", err)


if __name__ == "__main__":
    unittest.main()
