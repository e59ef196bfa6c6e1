// The note file format: titles from front matter or a heading, previews,
// the body and the reading text, titles written back, new names, and the
// folder listed, sorted and written without half a note.
#include "game/notestore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>

#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"

namespace velmar_notes::notestore {
namespace {

TEST(NoteStore, TitlesPreviewsAndBodies) {
    struct Case {
        std::string text, name, title, preview;
    };
    const Case cases[] = {
        {"", "walk.md", "walk", ""},
        {"", ".md", ".md", ""},
        {"", "a.b.md", "a.b", ""},
        {"---\ntitle: 'It''s mine'\n---\n\nBody", "x.md", "It's mine", "Body"},
        {"---\ntitle: 'x'\nno closing line", "x.md", "---", "title: 'x'"},
        {"---\nauthor: me\n---\nText", "x.md", "---", "author: me"},
        {"<!-- x -->\n\n# Trip\n\nDay one", "x.md", "Trip", "Day one"},
        {"Plain first line\n## Second", "x.md", "Plain first line", "Second"},
        {"---\r\ntitle: 'a' \r\ntitle: 'b'\r\n--- \r\n\r\n# Heading kept\r\n", "x.md", "b", "# Heading kept"},
        {"###\n", "x.md", "x", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(title_of(c.text, c.name), c.title) << c.text;
        EXPECT_EQ(preview_of(c.text), c.preview) << c.text;
    }
    const std::string trip = "<!-- x -->\n\n# Trip\n\nDay one";
    EXPECT_EQ(body_start(trip), trip.find("Day one"));
    EXPECT_EQ(body("---\ntitle: 'a'\n---\n\n  \nx"), "  \nx");  // a line of spaces ends the skipping
    EXPECT_EQ(reading_text("---\ntitle: 'a'\n---\n\nx"), "\n\n\n\nx");
    EXPECT_EQ(body_start("no title here"), 0u);
}

TEST(NoteStore, SettingATitleWritesOnlyTheTitle) {
    EXPECT_EQ(set_title("# Trip\n\nDay one", "Trip 2"), "---\ntitle: 'Trip 2'\n---\n\nDay one");
    EXPECT_EQ(set_title("<!-- c -->\n# Trip\n\nDay one", "Trip"), "---\ntitle: 'Trip'\n---\n\n<!-- c -->\nDay one");
    EXPECT_EQ(set_title("just text", "  It's  "), "---\ntitle: 'It''s'\n---\n\njust text");
    EXPECT_EQ(set_title("---\r\ntags: x\r\ntitle: 'old'\r\n---\r\nBody\r\n", "new"),
              "---\r\ntags: x\r\ntitle: 'new'\r\n---\r\nBody\r\n");
    for (const char* bad : {"two\nlines", "   ", "", "tab\there", "c\u0085d", "bell\x07"}) {
        auto r = set_title("# T\n", bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error(), "Enter a title on one line.");
    }
    EXPECT_EQ(title_of(*set_title("x", "It''s"), "a.md"), "It''s");
    EXPECT_EQ(default_note_text(), "---\ntitle: 'Untitled note'\n---\n\n");
    EXPECT_EQ(title_of(default_note_text(), "a.md"), "Untitled note");
}

TEST(NoteStore, NewNamesComeFromTheTitleOrTheTime) {
    EXPECT_EQ(slug("Shopping List: May!"), "shopping-list-may");
    EXPECT_EQ(slug("!!!"), "");
    EXPECT_EQ(slug("a b"), "a-b");
    EXPECT_EQ(slug("--a--"), "a");
    EXPECT_EQ(slug(std::string(50, 'x')), std::string(40, 'x'));
    EXPECT_EQ(slug("## \u00c9t\u00e9 \u0399\u03a3"), "\u00e9t\u00e9-\u03b9\u03c3");
    EXPECT_EQ(dated_stem(1700000000), "note-2023-11-14-2213");
    EXPECT_EQ(unique_name("walk", {"walk.md"}), "walk-2.md");
    EXPECT_EQ(unique_name("walk", {"walk.md", "Walk-2.MD"}), "walk-3.md");
    EXPECT_EQ(new_note_name("# Packing list\n", 0, {}), "packing-list.md");
    EXPECT_EQ(new_note_name("###\n", 1700000000, {}), "note-2023-11-14-2213.md");
    EXPECT_EQ(new_note_name("\u00c9t\u00e9!", 0, {}), "\u00e9t\u00e9.md");
    for (auto [name, ok] : {std::pair{"a.md", true},
                            {"A.MD", true},
                            {".a.md", false},
                            {"md", false},
                            {"a.mdx", false},
                            {"a.markdown", false}}) {
        EXPECT_EQ(is_note_name(name), ok) << name;
    }
    EXPECT_EQ(note_file_name("Groceries"), "Groceries.md");
    EXPECT_EQ(note_file_name(" list.MD "), "list.MD");
}

void touch_at(const std::filesystem::path& p, time_t t) {
    utimbuf times{t, t};
    ASSERT_EQ(::utime(p.c_str(), &times), 0);
}

TEST(NoteStore, TheFolderIsListedNewestFirstThenByLowerCaseName) {
    orvell_testing::TempDir dir;
    const auto folder = dir / "notes";
    EXPECT_EQ(ensure_folder(folder), std::nullopt);
    touch_at(dir.file("notes/b.md", "# Bee\nsecond line"), 2000);
    touch_at(dir.file("notes/A.md", "alpha"), 2000);
    touch_at(dir.file("notes/new.MD", "---\ntitle: 'Newest'\n---\n\nfirst"), 3000);
    dir.file("notes/.hidden.md", "x");
    dir.file("notes/.walk.md.tmp", "x");
    dir.file("notes/notes.txt", "x");
    std::filesystem::create_directory(folder / "folder.md");
    dir.file(std::string("notes/bad\xff.md"), "x");
    auto listed = list_notes(folder);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].name, "new.MD");
    EXPECT_EQ((*listed)[0].title, "Newest");
    EXPECT_EQ((*listed)[0].preview, "first");
    EXPECT_EQ((*listed)[1].name, "A.md");
    EXPECT_EQ((*listed)[2].title, "Bee");
    EXPECT_EQ((*listed)[2].preview, "second line");
    EXPECT_EQ((*listed)[2].size, 17u);
    EXPECT_EQ((*listed)[2].modified, 2000u);
    EXPECT_FALSE(list_notes(dir / "missing").has_value());

    // A file in the folder's place cannot be made a folder.
    orvell_testing::spill(dir / "file", "x");
    auto message = ensure_folder(dir / "file" / "notes");
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->rfind("The notes folder could not be made: ", 0), 0u);
}

TEST(NoteStore, TheListReadsOnlyTheHeadOfEachNote) {
    orvell_testing::TempDir dir;
    const auto folder = dir / "notes";
    ensure_folder(folder);
    // Past the opening limit a note still lists under its own title.
    const auto huge = dir.file("notes/huge.md", "# Huge\nfirst line\n");
    std::filesystem::resize_file(huge, max_note_bytes + 10);
    // A character cut by the prefix's end does not spoil the title.
    std::string cut = "---\ntitle: 'Cut'\n---\n\n" + std::string(list_prefix_bytes, 'a');
    cut.replace(list_prefix_bytes - 1, 2, "\u00e9");
    dir.file("notes/cut.md", cut);
    auto listed = list_notes(folder);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 2u);
    for (const auto& n : *listed) {
        if (n.name == "huge.md") {
            EXPECT_EQ(n.title, "Huge");
            EXPECT_EQ(n.preview, "first line");
            EXPECT_EQ(n.size, max_note_bytes + 10);
        } else {
            EXPECT_EQ(n.title, "Cut");
        }
    }
}

TEST(NoteStore, ANoteIsWrittenWholeOrNotAtAll) {
    orvell_testing::TempDir dir;
    const auto folder = dir / "notes";
    ensure_folder(folder);
    EXPECT_EQ(write_note(folder, "walk.md", "# Walk\n"), std::nullopt);
    EXPECT_EQ(orvell_testing::slurp(folder / "walk.md"), "# Walk\n");
    // A name at the file system's limit still saves: the temporary's name
    // is short whatever the note's.
    const std::string longest = std::string(252, 'n') + ".md";
    EXPECT_EQ(write_note(folder, longest, "long"), std::nullopt);
    EXPECT_EQ(orvell_testing::slurp(folder / longest), "long");
    // A first save never replaces what another writer put there.
    bool clashed = false;
    auto refused = write_note(folder, "walk.md", "mine", false, &clashed);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(clashed);
    EXPECT_EQ(orvell_testing::slurp(folder / "walk.md"), "# Walk\n");
    EXPECT_EQ(write_note(folder, "fresh.md", "new", false, &clashed), std::nullopt);
    EXPECT_FALSE(clashed);
    // A folder where the note would go: the rename fails, the old stays.
    std::filesystem::create_directories(folder / "taken.md" / "inside");
    auto failed = write_note(folder, "taken.md", "text");
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->rfind("That note could not be saved: ", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.md"));
    // No temporary is left behind by any of these.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// Opens of a file, as inotify hears them (IN_OPEN), since the watch began.
struct OpenWatch {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    explicit OpenWatch(const std::filesystem::path& p) { ::inotify_add_watch(fd, p.c_str(), IN_OPEN); }
    ~OpenWatch() { ::close(fd); }
    int opens() const {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                n += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
        return n;
    }
};

// Only a regular file is a note: a link named like one that leads to a
// pipe (or a device) is never listed, and never opened to be looked at.
TEST(NoteStore, EntriesThatAreNoFileAreNeverOpened) {
    orvell_testing::TempDir dir;
    const auto folder = dir / "notes";
    ensure_folder(folder);
    dir.file("notes/walk.md", "# Walk\n");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "pipe", folder / "tty.md");
    ASSERT_EQ(::mkfifo((folder / "fifo.md").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "walk-elsewhere.md", folder / "gone.md");
    std::filesystem::create_symlink(folder / "walk.md", folder / "linked.md");
    const OpenWatch pipe(dir / "pipe"), fifo(folder / "fifo.md");
    auto listed = list_notes(folder);
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> names;
    for (const auto& n : *listed) names.push_back(n.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"linked.md", "walk.md"}));
    EXPECT_EQ(pipe.opens(), 0);
    EXPECT_EQ(fifo.opens(), 0);
}

// A save's hidden temporary names the process that wrote it; the ones no
// notes app is writing any more go at start, nothing else does.
TEST(NoteStore, TemporariesOfSavesThatNeverFinishedAreRemoved) {
    orvell_testing::TempDir dir;
    const auto folder = dir / "notes";
    ensure_folder(folder);
    EXPECT_EQ(temporary_name(1234, 7), ".velmar-notes-1234-7.tmp");
    EXPECT_EQ(temporary_writer(".velmar-notes-1234-7.tmp"), 1234);
    for (const char* other : {".walk.md.tmp", ".velmar-notes-12.tmp", ".velmar-notes-x-1.tmp", ".velmar-notes--1.tmp",
                              ".velmar-notes-0-1.tmp", ".velmar-notes-99999999999-1.tmp", "velmar-notes-1-1.tmp"})
        EXPECT_EQ(temporary_writer(other), std::nullopt) << other;

    // A notes app still running (a process of that name) keeps its own.
    const std::filesystem::path named = dir / "velmar-notes";
    std::filesystem::create_symlink("/bin/sleep", named);
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::execl(named.c_str(), "velmar-notes", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
        return orvell_testing::slurp("/proc/" + std::to_string(running) + "/comm") == "velmar-notes\n";
    }));
    const std::string dead = temporary_name(2147483646, 3), live = temporary_name(running, 0);
    dir.file("notes/" + dead, "# Walk\nthe whole text of a save\n");
    dir.file("notes/" + live, "being written");
    dir.file("notes/.walk.md.tmp", "not ours");
    std::filesystem::create_directory(folder / temporary_name(2147483645, 1));
    dir.file("notes/walk.md", "# Walk\n");
    EXPECT_EQ(remove_stale_temporaries(folder), 1u);
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / dead));
    for (const std::string& kept :
         {live, std::string(".walk.md.tmp"), temporary_name(2147483645, 1), std::string("walk.md")})
        EXPECT_TRUE(std::filesystem::exists(folder / kept)) << kept;
    // Once its writer is gone, that one goes too.
    EXPECT_EQ(remove_stale_temporaries(folder), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / live));
}

}  // namespace
}  // namespace velmar_notes::notestore
