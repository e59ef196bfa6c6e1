#include "orvell_records/relocation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orvell_testing/files.h"

namespace rl = velmar_ui::relocation;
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

std::string error_of(const fs::path& root) {
    auto r = rl::recover(root);
    return r ? std::string("ok") : r.error().message;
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
                if (moved) m.expect_forward(false);
                else m.expect_rolled_back(false);
                if (finished) break;
            }
            EXPECT_GT(n, moved ? 8 : 2) << "too few steps were tried";
            EXPECT_LT(n, 100);
        }
    }
}

TEST(Relocation, BrokenJournals) {
    struct Case {
        std::string file, content, error;
    };
    const std::vector<Case> cases = {
        {"paths", "a" + std::string(1, '\0') + "b", "Incomplete book-move journal"},
        {"paths", "", "Incomplete book-move journal"},
        {"paths", list({"a", "b", "c"}), "Invalid book-move journal"},
        {"paths", list({"a"}), "Invalid book-move journal"},
        {"identity", "12", "Invalid move identity"},
        {"identity", "1 2 3", "Invalid move identity"},
        {"identity", "1 -2", "Invalid move identity"},
        {"companion", list({"x.sdr", "y.sdr"}), "Invalid book companion path"},
        {"companion", "", "Incomplete book-move journal"},
        {"companion-identity", "x y", "Invalid companion identity"},
    };
    for (const Case& c : cases) {
        Move m;
        m.move_book();
        put(m.journal / c.file, c.content);
        EXPECT_EQ(error_of(m.root), c.error) << c.file << ": " << c.content;
        EXPECT_TRUE(fs::exists(m.journal));
    }
    Move m;
    m.move_book();
    fs::remove(m.journal / "identity");
    EXPECT_NE(error_of(m.root), "ok");
    EXPECT_TRUE(fs::exists(m.journal));
}

TEST(Relocation, StopsWhereSomethingChanged) {
    {
        Move m;  // the book is at neither path
        fs::remove(m.old_book);
        EXPECT_EQ(error_of(m.root), "The moved book changed. Reading records are kept for recovery");
        EXPECT_TRUE(fs::exists(m.journal));
    }
    {
        Move m;  // a link standing at the new path is not the book
        fs::rename(m.old_book, m.dir / "moved");
        fs::create_symlink(m.dir / "moved", m.new_book);
        EXPECT_EQ(error_of(m.root), "The moved book changed. Reading records are kept for recovery");
    }
    {
        Move m;
        m.move_book();
        put(m.new_sdr / "other", "x");
        EXPECT_EQ(error_of(m.root), "Book metadata changed. It is kept for recovery");
        EXPECT_TRUE(fs::exists(m.old_sdr));
    }
    {
        Move m;
        m.move_book();
        put(m.records[0].first, "read further after the move was prepared");
        EXPECT_EQ(error_of(m.root), "The original reading record changed");
        EXPECT_EQ(slurp(m.records[0].first), "read further after the move was prepared");
        EXPECT_EQ(slurp(m.records[0].second), "new record 0");
        EXPECT_TRUE(fs::exists(m.journal));
    }
    {
        Move m;
        m.move_book();
        put(m.records[1].second, "someone else's");
        EXPECT_EQ(error_of(m.root), "The destination reading record changed");
        EXPECT_EQ(slurp(m.records[1].second), "someone else's");
        EXPECT_EQ(slurp(m.records[1].first), "old notes");
    }
    {
        Move m;
        m.move_book();
        put(m.root / "collections.tab", "Changed by the session\n");
        EXPECT_EQ(error_of(m.root), "Collections changed during the move. Both versions are kept for recovery");
        EXPECT_EQ(slurp(m.root / "collections.tab"), "Changed by the session\n");
        EXPECT_TRUE(fs::exists(m.journal / "collections.new"));
    }
    {
        Move m;
        m.move_book();
        fs::remove(m.root / "collections.tab");
        fs::create_directory(m.root / "collections.tab");
        EXPECT_EQ(error_of(m.root), "Collections changed during the move");
    }
    {
        Move m;
        m.move_book();
        std::string paths = slurp(m.journal / "paths");
        paths += list({(m.root / "x.pos").string(), (m.dir / "elsewhere.pos").string()});
        put(m.journal / "paths", paths);
        put(m.journal / "2.new", "x");
        put(m.journal / "2.old", "x");
        EXPECT_EQ(error_of(m.root), "Invalid reading-record destination");
        EXPECT_FALSE(fs::exists(m.dir / "elsewhere.pos"));
    }
}

TEST(Relocation, SyncPath) {
    TempDir dir;
    put(dir / "f", "x");
    EXPECT_TRUE(rl::sync_path(dir / "f"));
    EXPECT_TRUE(rl::sync_path(dir.path));
    EXPECT_FALSE(rl::sync_path(dir / "missing"));
}
