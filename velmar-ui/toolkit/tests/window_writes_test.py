#!/usr/bin/env python3
"""The check of values a window shows and nothing writes, on a small program
made here: each kind of write it must see, each kind of miss it must report,
and what it must leave alone."""
import io
import os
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
"""

DERIVED = "VELMAR_DERIVED(bool, wide)\n"

QML = """\
Item {
    // text: win.nobody_reads  (a comment is not a binding)
    Text { text: win.title_text + win.author_line + win.by_alias + win.count }
    Rectangle { visible: win.shown; width: win.box_width; height: win.wide ? 1 : 0 }
    Text { text: win.fixed_word + win.stale_word + win.bound_by_name + win.test_only; y: win.depth }
    Repeater { model: win.rows }
    Slider { onMoved: win.dragged = value }
    Binding { target: win; property: "bound_by_name"; value: 3 }
}
"""

LOGIC = """\
#include "view.h"
void publish(Window& w, const View& v) {
    w.set_title_text(v.title);       // a setter
    w.set_author_line(QString());    // through its alias, with its blank default only
    w.set_box_width(884);            // the figure its row gives: a write
    w.set_shown(false);
    w.set_shown(v.open);             // a blank and a real value: written
    w.set_stale_word(v.word);
    w.set_rows(make_rows(v));
}
void put(float& into, float value) { into = value; }
void fill(FeatureView& out) {
    out.count = 3;                   // a view record's field
    out.by_alias = "x";
    put(out.depth, 2.5f);            // handed to be written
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
    if (v.open && v.ghost && v.rate > 0 && v.unread_never) {}
    use(v.width, v.height, v.place, v.marks, v.light, v.warmth, v.title, v.word);
}
"""

TEST_CPP = """\
void poke(Window& w, View& v) { w.set_test_only("seen"); v.rate = 2; }
"""

MODEL = """\
#pragma once
class View {
public:
    View(int w);
    int width = 0, height = 0;
    Place place;
    std::vector<int> marks;
    float light = 0, warmth = 0;
    bool open = false;
    std::string title, word;
    int ghost;
    double rate = 1.5;  // read, and written only by a test
    int unused_field;   // neither read nor written: not this check's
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


class WindowWrites(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.root = self.tmp.name
        prog = os.path.join(root, "prog")
        write(os.path.join(prog, "window", "properties.def"), PROPERTIES)
        write(os.path.join(prog, "window", "derived.def"), DERIVED)
        write(os.path.join(prog, "window", "aliases.def"), "VELMAR_ALIAS(author_line, author_text)\n"
              "VELMAR_ALIAS(old_alias, by_alias)\n")
        write(os.path.join(prog, "qml", "Page.qml"), QML)
        write(os.path.join(prog, "src", "logic.cpp"), LOGIC)
        write(os.path.join(prog, "src", "view.h"), MODEL)
        write(os.path.join(prog, "tests", "logic_test.cpp"), TEST_CPP)
        self.tables = os.path.join(root, "window-tables")
        self.list_window(prog)

    def tearDown(self):
        self.tmp.cleanup()

    def list_window(self, prog, properties=None):
        write(os.path.join(self.tables, "prog.window"), textwrap.dedent("""\
            properties {props}
            derived {prog}/window/derived.def
            aliases {prog}/window/aliases.def
            cpp {prog}
            qml {prog}
            model {prog}/src/view.h:View
            """).format(prog=prog, props=properties or os.path.join(prog, "window", "properties.def")))

    def run_check(self):
        out, err = io.StringIO(), io.StringIO()
        with redirect_stdout(out), redirect_stderr(err):
            status = window_writes.main(["--tables", self.tables])
        lines = [line.replace(self.root + "/", "") for line in out.getvalue().splitlines()]
        return status, lines, err.getvalue()

    def test_reports_each_value_nothing_gives_and_only_those(self):
        status, lines, err = self.run_check()
        self.assertEqual(status, 1, err)
        self.assertEqual(lines, [
            "prog: prog/window/properties.def:2: author_text is written only with its default "
            "(QString(), at prog/src/logic.cpp:4)",
            "prog: prog/window/properties.def:8: stale_word says unwritten=\"nothing was meant to write it\", "
            "but prog/src/logic.cpp:8 writes it",
            "prog: prog/window/properties.def:13: test_only is bound by a page and nothing writes it",
            "prog: prog/src/view.h:11: View::ghost is read and never assigned",
            "prog: prog/src/view.h:12: View::rate is read and never assigned (it keeps its initial value)",
        ])
        self.assertIn("5 value(s)", err)

    def test_passes_once_each_is_written_or_says_why_not(self):
        prog = os.path.join(self.root, "prog")
        with open(os.path.join(prog, "src", "logic.cpp"), "a", encoding="utf-8") as f:
            f.write("void more(Window& w, View& v) {\n    w.set_author_text(v.author);\n"
                    "    w.set_test_only(v.title);\n    v.ghost = 4;\n    v.rate += 1;\n}\n")
        props = PROPERTIES.replace('VELMAR_TEXT(stale_word, "", unwritten="nothing was meant to write it")',
                                   'VELMAR_TEXT(stale_word, "")')
        write(os.path.join(prog, "window", "properties.def"), props)
        status, lines, err = self.run_check()
        self.assertEqual((status, lines), (0, ["window_writes: 1 window(s), every bound value has a writer"]), err)

    def test_a_table_it_cannot_read_stops_it(self):
        prog = os.path.join(self.root, "prog")
        write(os.path.join(prog, "window", "properties.def"), 'VELMAR_TEXT(word, "", unwritten=no)\n')
        status, lines, err = self.run_check()
        self.assertEqual(status, 2)
        self.assertIn("unwritten= says in a string literal why nothing writes the row", err)


if __name__ == "__main__":
    unittest.main()
