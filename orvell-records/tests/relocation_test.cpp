#include "orvell_records/relocation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orvell_testing/files.h"

namespace rl = orvell_records::relocation;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

std::string list(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& e : entries) out += e + std::string(1, '\0');
    return out;
}

std::string identity_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
}

// A move of lib/old.epub to lib/new.epub with two reading records, the
// sidecar folder and the collections list, prepared and committed as the
// file manager does it.
struct Move {
    TempDir dir;
    fs::path root = dir / "data";
    fs::path lib = dir / "Books";
    fs::path old_book = lib / "old.epub";
    fs::path new_book = lib / "new.epub";
    fs::path old_sdr = lib / "old.sdr";
    fs::path new_sdr = lib / "new.sdr";
    fs::path journal = root / ".files-relocation";
    fs::path preparing = root / ".files-relocation-preparing";
    std::vector<std::pair<fs::path, fs::path>> records = {{root / "aaaa.pos", root / "bbbb.pos"},
                                                          {root / "aaaa.notes", root / "bbbb.notes"}};

    explicit Move(bool collections = true, bool companion = true) {
        put(old_book, "the book");
        put(records[0].first, "old position");
        put(records[1].first, "old notes");
        if (companion) put(old_sdr / "metadata.epub.lua", "return {}");
        if (collections) put(root / "collections.tab", "Old\t" + old_book.string() + "\n");
        fs::create_directories(preparing);
        std::vector<std::string> paths{old_book, new_book};
        for (std::size_t i = 0; i < records.size(); ++i) {
            paths.push_back(records[i].first);
            paths.push_back(records[i].second);
            put(preparing / (std::to_string(i) + ".old"), slurp(records[i].first));
            put(preparing / (std::to_string(i) + ".new"), "new record " + std::to_string(i));
        }
        put(preparing / "paths", list(paths));
        put(preparing / "identity", identity_of(old_book));
        if (companion) {
            put(preparing / "companion", list({old_sdr, new_sdr}));
            put(preparing / "companion-identity", identity_of(old_sdr));
        }
        if (collections) {
            put(preparing / "collections.old", slurp(root / "collections.tab"));
            put(preparing / "collections.new", "New\t" + new_book.string() + "\n");
        }
        fs::rename(preparing, journal);
    }

    void move_book() { fs::rename(old_book, new_book); }

    // A cut right after the journal was uncommitted may leave the preparing
    // folder, which nothing reads and the next move clears.
    void expect_forward(bool clean = true) const {
        EXPECT_FALSE(fs::exists(journal));
        if (clean) {
            EXPECT_FALSE(fs::exists(preparing));
        }
        EXPECT_FALSE(fs::exists(root / ".files-relocation-copy"));
        EXPECT_EQ(slurp(new_book), "the book");
        EXPECT_FALSE(fs::exists(old_sdr));
        EXPECT_EQ(slurp(new_sdr / "metadata.epub.lua"), "return {}");
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_FALSE(fs::exists(records[i].first)) << i;
            EXPECT_EQ(slurp(records[i].second), "new record " + std::to_string(i));
        }
        EXPECT_EQ(slurp(root / "collections.tab"), "New\t" + new_book.string() + "\n");
    }

    void expect_rolled_back(bool clean = true) const {
        EXPECT_FALSE(fs::exists(journal));
        if (clean) {
            EXPECT_FALSE(fs::exists(preparing));
        }
        EXPECT_EQ(slurp(old_book), "the book");
        EXPECT_TRUE(fs::exists(old_sdr / "metadata.epub.lua"));
        EXPECT_EQ(slurp(records[0].first), "old position");
        EXPECT_FALSE(fs::exists(records[0].second));
        EXPECT_EQ(slurp(root / "collections.tab"), "Old\t" + old_book.string() + "\n");
    }
};

// "ok", what recovery said it kept, or "failed: " and the failure.
std::string error_of(const fs::path& root) {
    auto r = rl::recover(root);
    if (!r) return "failed: " + r.error().message;
    return r->note.empty() ? std::string("ok") : r->note;
}

int steps_left = 0;
void kill_at_step(const char*) {
    if (--steps_left == 0) ::kill(::getpid(), SIGKILL);
}

// Runs recovery in a child killed after `n` changes on disk; true when the
// child finished without reaching the n-th change.
bool recover_killed_after(const fs::path& root, int n, bool fat) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        rl::testing::simulate_fat(fat);
        steps_left = n;
        rl::testing::set_step_hook(&kill_at_step);
        ::_exit(rl::recover(root) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "recovery failed in the child";
    return true;
}

struct FatScope {
    explicit FatScope(bool on) { rl::testing::simulate_fat(on); }
    ~FatScope() { rl::testing::simulate_fat(false); }
};

}  // namespace

TEST(Relocation, NothingToDoWithoutACommittedJournal) {
    TempDir dir;
    put(dir / ".files-relocation-preparing/paths", "junk");
    EXPECT_TRUE(rl::recover(dir.path));
    EXPECT_TRUE(fs::exists(dir / ".files-relocation-preparing/paths"));
}

TEST(Relocation, ABookThatNeverMovedDropsTheJournal) {
    Move m;
    fs::create_directories(m.preparing / "stale");
    EXPECT_EQ(error_of(m.root), "ok");
    m.expect_rolled_back();
    EXPECT_EQ(error_of(m.root), "ok");  // idempotent
}

TEST(Relocation, AMovedBookTakesItsRecordsAlong) {
    for (bool fat : {false, true}) {
        FatScope scope(fat);
        Move m;
        m.move_book();
        EXPECT_EQ(error_of(m.root), "ok") << fat;
        m.expect_forward();
        EXPECT_EQ(error_of(m.root), "ok");
    }
    // Without a sidecar or a collections list.
    Move bare(false, false);
    bare.move_book();
    EXPECT_EQ(error_of(bare.root), "ok");
    EXPECT_EQ(slurp(bare.records[1].second), "new record 1");
}

TEST(Relocation, SurvivesAKillAfterEveryStep) {
    for (bool fat : {false, true}) {
        for (bool moved : {true, false}) {
            int n = 1;
            for (; n < 100; ++n) {
                Move m;
                if (moved) m.move_book();
                const bool finished = recover_killed_after(m.root, n, fat);
                if (!finished) {
                    FatScope scope(fat);
                    ASSERT_EQ(error_of(m.root), "ok") << "killed after change " << n << (fat ? " on FAT" : "");
                }
                if (moved)
                    m.expect_forward(false);
                else
                    m.expect_rolled_back(false);
                if (finished) break;
            }
            EXPECT_GT(n, moved ? 8 : 2) << "too few steps were tried";
            EXPECT_LT(n, 100);
        }
    }
}

// A journal whose files do not say one move is set aside whole, once, and
// nothing it names is touched.
TEST(Relocation, AnUnreadableJournalIsSetAsideOnce) {
    struct Case {
        std::string file, content;
    };
    const std::vector<Case> cases = {
        {"paths", "a" + std::string(1, '\0') + "b"},
        {"paths", ""},
        {"paths", list({"a", "b", "c"})},
        {"paths", list({"a"})},
        {"identity", "12"},
        {"identity", "1 2 3"},
        {"identity", "1 -2"},
    };
    const std::string said =
        "A book move's journal could not be read, so it was set aside as "
        ".files-relocation.invalid and the reading records are left as they were.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.content);
        Move m;
        m.move_book();
        put(m.journal / c.file, c.content);
        EXPECT_EQ(error_of(m.root), said);
        EXPECT_FALSE(fs::exists(m.journal));
        EXPECT_EQ(slurp(m.root / ".files-relocation.invalid" / c.file), c.content);
        EXPECT_EQ(slurp(m.records[0].first), "old position");
        EXPECT_FALSE(fs::exists(m.records[0].second));
        EXPECT_EQ(error_of(m.root), "ok");  // said once: nothing is pending now
    }
    {
        Move m;  // a missing file, and an older set-aside journal replaced
        put(m.root / ".files-relocation.invalid/paths", "older");
        fs::remove(m.journal / "identity");
        EXPECT_EQ(error_of(m.root), said);
        EXPECT_TRUE(fs::exists(m.root / ".files-relocation.invalid/paths"));
        EXPECT_NE(slurp(m.root / ".files-relocation.invalid/paths"), "older");
    }
    {
        Move m;  // not a folder at all
        fs::remove_all(m.journal);
        put(m.journal, "junk");
        EXPECT_EQ(error_of(m.root), said);
        EXPECT_EQ(slurp(m.root / ".files-relocation.invalid"), "junk");
    }
}

// Whatever changed behind the move's back, recovery ends: it keeps both
// versions, says once what it kept where, and the journal is gone.
TEST(Relocation, SettlesWhatChangedKeepingBoth) {
    const auto settled = [](const Move& m) {
        EXPECT_FALSE(fs::exists(m.journal));
        EXPECT_EQ(error_of(m.root), "ok");
    };
    {
        Move m;                           // replaced before the rename, then moved: the records go with it
        put(m.new_book, "another copy");  // made first, so it cannot take the old one's inode
        fs::remove(m.old_book);
        EXPECT_EQ(error_of(m.root), "new.epub changed while it was being moved; its reading records went with it.");
        EXPECT_EQ(slurp(m.new_book), "another copy");
        EXPECT_EQ(slurp(m.records[0].second), "new record 0");
        EXPECT_FALSE(fs::exists(m.records[0].first));
        EXPECT_EQ(slurp(m.new_sdr / "metadata.epub.lua"), "return {}");
        EXPECT_EQ(slurp(m.root / "collections.tab"), "New\t" + m.new_book.string() + "\n");
        settled(m);
    }
    {
        Move m;  // replaced at its old place and never moved: it stays there with them
        put(m.dir / "newer", "a newer copy");
        fs::rename(m.dir / "newer", m.old_book);
        EXPECT_EQ(error_of(m.root),
                  "old.epub changed while it was being moved, so it stays in its old place with its reading records.");
        EXPECT_EQ(slurp(m.old_book), "a newer copy");
        EXPECT_EQ(slurp(m.records[0].first), "old position");
        EXPECT_FALSE(fs::exists(m.records[0].second));
        EXPECT_TRUE(fs::exists(m.old_sdr / "metadata.epub.lua"));
        settled(m);
    }
    {
        Move m;  // moved, and a new copy put in the old place: both stay
        m.move_book();
        fs::rename(m.new_book, m.dir / "moved");
        put(m.new_book, "the moved copy");
        put(m.old_book, "a newer copy");
        EXPECT_EQ(error_of(m.root),
                  "old.epub changed while it was being moved: both copies are kept, and its "
                  "reading records stay with the one in its old place.");
        EXPECT_EQ(slurp(m.old_book), "a newer copy");
        EXPECT_EQ(slurp(m.new_book), "the moved copy");
        EXPECT_EQ(slurp(m.records[0].first), "old position");
        settled(m);
    }
    {
        Move m;  // at neither place, or only a link at the new one
        fs::rename(m.old_book, m.dir / "moved");
        fs::create_symlink(m.dir / "moved", m.new_book);
        EXPECT_EQ(error_of(m.root), "old.epub is at neither place after its move; its reading records are kept.");
        EXPECT_EQ(slurp(m.records[0].first), "old position");
        EXPECT_EQ(slurp(m.records[1].first), "old notes");
        settled(m);
    }
    {
        Move m;  // something in the sidecar folder's new place
        m.move_book();
        put(m.new_sdr / "other", "x");
        EXPECT_EQ(error_of(m.root),
                  "The reading metadata folder of new.epub could not follow it and stays where it was.");
        EXPECT_TRUE(fs::exists(m.old_sdr / "metadata.epub.lua"));
        EXPECT_EQ(slurp(m.new_sdr / "other"), "x");
        EXPECT_EQ(slurp(m.records[0].second), "new record 0");
        settled(m);
    }
    {
        Move m;  // read further under the old name after the journal was made
        m.move_book();
        put(m.records[0].first, "read further after the move was prepared");
        EXPECT_EQ(error_of(m.root),
                  "Some reading records of new.epub changed during its move; both versions are kept.");
        EXPECT_EQ(slurp(m.records[0].first), "read further after the move was prepared");
        EXPECT_EQ(slurp(m.records[0].second), "new record 0");
        EXPECT_FALSE(fs::exists(m.records[1].first));
        settled(m);
    }
    {
        Move m;  // the new name written meanwhile (the reader at the new place)
        m.move_book();
        put(m.records[1].second, "someone else's");
        EXPECT_EQ(error_of(m.root),
                  "Some reading records of new.epub changed during its move; both versions are kept.");
        EXPECT_EQ(slurp(m.records[1].second), "someone else's");
        EXPECT_EQ(slurp(m.records[1].first), "old notes");
        EXPECT_EQ(slurp(m.records[0].second), "new record 0");
        settled(m);
    }
    {
        Move m;  // the shelves changed in the session: the change stays, the book's line follows it
        m.move_book();
        put(m.root / "collections.tab", "Changed by the session\nOld\t" + m.old_book.string() + "\r\n");
        EXPECT_EQ(error_of(m.root), "ok");
        EXPECT_EQ(slurp(m.root / "collections.tab"), "Changed by the session\nOld\t" + m.old_book.string() + "\r\n");
        settled(m);
    }
    {
        Move m;  // the shelves changed to name the book alone on a line
        m.move_book();
        put(m.root / "collections.tab", "Shelf\n" + m.old_book.string() + "\n");
        EXPECT_EQ(error_of(m.root), "ok");
        EXPECT_EQ(slurp(m.root / "collections.tab"), "Shelf\n" + m.new_book.string() + "\n");
        settled(m);
    }
    {
        Move m;  // the list is no longer a file
        m.move_book();
        fs::remove(m.root / "collections.tab");
        fs::create_directory(m.root / "collections.tab");
        EXPECT_EQ(error_of(m.root), "The collections changed during the move and are left as they are.");
        EXPECT_TRUE(fs::is_directory(m.root / "collections.tab"));
        settled(m);
    }
    {
        Move m;  // a record path outside the reading folder is never touched
        m.move_book();
        std::string paths = slurp(m.journal / "paths");
        paths += list({(m.root / "x.pos").string(), (m.dir / "elsewhere.pos").string()});
        put(m.journal / "paths", paths);
        put(m.journal / "2.new", "x");
        put(m.journal / "2.old", "x");
        EXPECT_EQ(error_of(m.root),
                  "Some reading records of new.epub changed during its move; both versions are kept.");
        EXPECT_FALSE(fs::exists(m.dir / "elsewhere.pos"));
        EXPECT_EQ(slurp(m.records[0].second), "new record 0");
        settled(m);
    }
    for (const auto& [file, content] : std::vector<std::pair<std::string, std::string>>{
             {"companion", list({"x.sdr", "y.sdr"})}, {"companion", ""}, {"companion-identity", "x y"}}) {
        Move m;  // a sidecar entry that does not name the two places beside the book
        m.move_book();
        put(m.journal / file, content);
        EXPECT_EQ(error_of(m.root),
                  "The reading metadata folder of new.epub could not follow it and stays where it was.");
        EXPECT_TRUE(fs::exists(m.old_sdr / "metadata.epub.lua"));
        EXPECT_EQ(slurp(m.records[0].second), "new record 0");
        settled(m);
    }
}

// Settling what changed is cut at every step as well: the next recovery
// ends in the same place.
TEST(Relocation, SettlingSurvivesAKillAfterEveryStep) {
    for (const bool replaced : {true, false}) {
        int n = 1;
        for (; n < 100; ++n) {
            Move m;
            m.move_book();
            if (replaced) {  // a copy put in the book's place after its move
                put(m.dir / "copy", "a copy");
                fs::rename(m.dir / "copy", m.new_book);
            } else {  // the shelves written by the session meanwhile
                put(m.root / "collections.tab", "Shelf\n" + m.old_book.string() + "\n");
            }
            const bool finished = recover_killed_after(m.root, n, false);
            if (!finished) {
                ASSERT_NE(error_of(m.root).rfind("failed", 0), 0u) << "killed after change " << n;
            }
            EXPECT_FALSE(fs::exists(m.journal));
            EXPECT_EQ(slurp(m.records[0].second), "new record 0");
            EXPECT_FALSE(fs::exists(m.records[0].first));
            EXPECT_EQ(slurp(m.new_sdr / "metadata.epub.lua"), "return {}");
            EXPECT_EQ(slurp(m.root / "collections.tab"),
                      replaced ? "New\t" + m.new_book.string() + "\n" : "Shelf\n" + m.new_book.string() + "\n");
            if (finished || HasFailure()) break;
        }
        EXPECT_GT(n, 5) << "too few steps were tried";
    }
}

// A card that will not let recovery finish leaves the journal for the next
// try, and the next try ends it. (Under root the refusal is made by running
// the first try as nobody.)
TEST(Relocation, ACardThatFailsLeavesTheJournalForTheNextTry) {
    Move m;
    m.move_book();
    ::chmod(m.dir.path.c_str(), 0755);
    ::chmod((m.journal / "paths").c_str(), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto r = rl::recover(m.root);
        ::_exit(!r && r.error().kind == orvell_platform::ErrorKind::PermissionDenied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "cannot become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the refused read was not reported as the card's failure";
    EXPECT_TRUE(fs::exists(m.journal / "paths"));
    ::chmod((m.journal / "paths").c_str(), 0644);
    EXPECT_EQ(error_of(m.root), "ok");
    m.expect_forward();
}

TEST(Relocation, SyncPath) {
    TempDir dir;
    put(dir / "f", "x");
    EXPECT_TRUE(rl::sync_path(dir / "f"));
    EXPECT_TRUE(rl::sync_path(dir.path));
    EXPECT_FALSE(rl::sync_path(dir / "missing"));
}
