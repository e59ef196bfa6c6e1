// The Books folder walk and its watcher, tried the way a user fills the
// folder: cp, cp -r, rsync, mv, mkdir -p and rm -rf, with a real inotify
// instance and real time.
#include <fcntl.h>
#include <sys/socket.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "library_shelf.h"
#include "modules/bookwatch.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/applications.h"

namespace {

namespace fs = std::filesystem;
namespace books = velmar_launcher::modules::books;
namespace bookwatch = velmar_launcher::modules::bookwatch;
using orvell_testing::run;
using orvell_testing::sh;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::vector<std::string> relative(const std::vector<std::string>& paths, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(fs::path(p).lexically_relative(base).string());
    return out;
}

std::vector<fs::path> as_paths(const std::vector<std::string>& texts) { return {texts.begin(), texts.end()}; }

void make_socket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd);
}

TEST(BooksWalk, ListsBooksAndFoldersButNoLinksDotNamesOrSpecialFiles) {
    orvell_testing::TempDir tmp;
    const fs::path root = tmp / "books";
    tmp.file("books/a.epub", "x");
    tmp.file("books/B.EPUB", "x");
    tmp.file("books/notes.txt", "x");
    tmp.file("books/cover.jpg", "x");
    tmp.file("books/README", "x");
    tmp.file("books/.hidden.epub", "x");
    tmp.file("books/.stage/inside.epub", "x");
    tmp.file("books/shelf/deep/c.pdf", "x");
    tmp.file("elsewhere/d.epub", "x");
    fs::create_symlink(tmp / "elsewhere/d.epub", root / "link.epub");
    fs::create_directory_symlink(tmp / "elsewhere", root / "linked");
    ASSERT_EQ(::mkfifo((root / "pipe.epub").c_str(), 0600), 0);
    make_socket(root / "sock.epub");

    auto walked = books::walk_books(root);
    ASSERT_TRUE(walked) << walked.error().text();
    EXPECT_EQ(relative(walked->books, root),
              (std::vector<std::string>{"B.EPUB", "a.epub", "notes.txt", "shelf/deep/c.pdf"}));
    EXPECT_EQ(relative(walked->folders, root), (std::vector<std::string>{".", "shelf", "shelf/deep"}));
}

TEST(BooksWalk, TheBooksFolderItself) {
    orvell_testing::TempDir tmp;
    tmp.file("real/x.epub", "x");
    tmp.file("plain-file", "x");
    fs::create_directory_symlink(tmp / "real", tmp / "books-link");

    auto missing = books::walk_books(tmp / "nothing-here");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, orvell_platform::ErrorKind::NotFound);

    auto file = books::walk_books(tmp / "plain-file");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().text(), books::kNotAFolder);

    // The Books folder may itself be a link (to a card, say); it is followed.
    auto linked = books::walk_books(tmp / "books-link");
    ASSERT_TRUE(linked) << linked.error().text();
    EXPECT_EQ(relative(linked->books, tmp / "books-link"), (std::vector<std::string>{"x.epub"}));
}

// Past the depth bound only the branch is left out, with the first folder
// it starts at; the number of folders is no bound: calibre's
// Author/Title layout of a large library is walked whole.
TEST(BooksWalk, ADeepBranchIsLeftOutAndAWideTreeIsWalkedWhole) {
    orvell_testing::TempDir tmp;
    const auto nest = [&](const std::string& name, int levels) {
        fs::path p = tmp / name;
        for (int i = 0; i < levels; ++i) p /= "d";
        fs::create_directories(p);
        orvell_testing::put(p / "bottom.epub", "x");
        return tmp / name;
    };
    auto at_limit = books::walk_books(nest("deep64", 64));
    ASSERT_TRUE(at_limit) << at_limit.error().text();
    EXPECT_EQ(at_limit->books.size(), 1u);
    EXPECT_EQ(at_limit->folders.size(), 65u);
    EXPECT_FALSE(at_limit->left_out.any());

    // One good book beside a chain 65 deep: the book is there, the chain's
    // last folder (and what is under it) is not.
    const fs::path past = nest("deep65", 65);
    orvell_testing::put(past / "good.epub", "x");
    auto walked = books::walk_books(past);
    ASSERT_TRUE(walked) << walked.error().text();
    EXPECT_EQ(relative(walked->books, past), std::vector<std::string>{"good.epub"});
    EXPECT_EQ(walked->folders.size(), 65u);
    EXPECT_EQ(walked->left_out.deep, 1u);
    fs::path first = past;
    for (int i = 0; i < 65; ++i) first /= "d";
    EXPECT_EQ(walked->left_out.first_deep, first);
    EXPECT_FALSE(walked->left_out.full);
    EXPECT_EQ(books::left_out_sentence(walked->left_out),
              first.string() +
                  " lies more than 64 folders below the Books folder (or its path is longer than the system "
                  "takes), so the books under it are left out of the library");

    // 4,200 authors of one book each, each book in its title's folder.
    const fs::path wide = tmp / "wide";
    for (int i = 0; i < 4200; ++i) {
        const fs::path title = wide / ("Author " + std::to_string(i)) / ("Title (" + std::to_string(i) + ")");
        fs::create_directories(title);
        orvell_testing::put(title / "Title - Author.epub", "x");
    }
    auto full = books::walk_books(wide);
    ASSERT_TRUE(full) << full.error().text();
    EXPECT_EQ(full->books.size(), 4200u);
    EXPECT_EQ(full->folders.size(), 8401u);
    EXPECT_FALSE(full->left_out.any());
}

// A folder removed between being listed and being read (a copy being
// undone, a download stage cleaned up) no longer fails the whole walk.
TEST(BooksWalk, AFolderThatVanishesBeforeItIsReadIsPassedOver) {
    orvell_testing::TempDir tmp;
    const fs::path root = tmp / "books";
    tmp.file("books/a/one.epub", "x");
    tmp.file("books/b/two.epub", "x");
    tmp.file("books/b/inner/three.epub", "x");
    tmp.file("books/c/four.epub", "x");

    auto walked = books::walk_books(root, [&](const fs::path& folder) -> orvell_platform::Status {
        if (folder == root / "b") fs::remove_all(folder);
        return {};
    });
    ASSERT_TRUE(walked) << walked.error().text();
    EXPECT_EQ(relative(walked->books, root), (std::vector<std::string>{"a/one.epub", "c/four.epub"}));
    EXPECT_EQ(relative(walked->folders, root), (std::vector<std::string>{".", "a", "c"}));

    // A folder swapped for a file or a link is not entered either.
    auto swapped = books::walk_books(root, [&](const fs::path& folder) -> orvell_platform::Status {
        if (folder == root / "a") {
            fs::remove_all(folder);
            fs::create_directory_symlink(root / "c", folder);
        }
        return {};
    });
    ASSERT_TRUE(swapped) << swapped.error().text();
    EXPECT_EQ(relative(swapped->books, root), (std::vector<std::string>{"c/four.epub"}));
}

TEST(BooksWalk, OtherFailuresStillFailTheWalk) {
    orvell_testing::TempDir tmp;
    const fs::path root = tmp / "books";
    tmp.file("books/a/one.epub", "x");
    auto refused = books::walk_books(root, [&](const fs::path& folder) -> orvell_platform::Status {
        if (folder == root / "a") return orvell_platform::fail_errno(EIO, "cannot watch " + folder.string());
        return {};
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().os_code, EIO);

    // A folder whose path the system cannot take (longer than PATH_MAX) is
    // out of reach like one nested too deep: its branch is left out, and a
    // book beside it is listed. Built level by level with descriptors, as
    // no single path reaches it.
    const fs::path long_root = tmp / "long";
    fs::create_directories(long_root);
    orvell_testing::put(long_root / "beside.epub", "x");
    const std::string name(200, 'n');
    int fd = ::open(long_root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 24; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    auto too_long = books::walk_books(long_root);
    ASSERT_TRUE(too_long) << too_long.error().text();
    EXPECT_EQ(relative(too_long->books, long_root), std::vector<std::string>{"beside.epub"});
    EXPECT_EQ(too_long->left_out.deep, 1u);
    EXPECT_GT(too_long->left_out.first_deep.native().size(), 4000u);
    // Leave a tree the temporary folder's removal can take down.
    ASSERT_TRUE(run("cd " + sh(long_root.string()) + " && rm -rf " + name));
}

// Folders made and removed all the time while the library walks.
TEST(BooksWalk, HoldsWhileFoldersComeAndGo) {
    orvell_testing::TempDir tmp;
    const fs::path root = tmp / "books";
    tmp.file("books/stays/kept.epub", "x");
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        for (int i = 0; !stop; ++i) {
            const fs::path d = root / ("burst" + std::to_string(i % 4));
            std::error_code ec;
            fs::create_directories(d / "a/b", ec);
            std::ofstream(d / "a/b/x.epub") << "x";
            fs::remove_all(d, ec);
        }
    });
    int failures = 0;
    std::string first;
    const auto end = Clock::now() + 1500ms;
    int walks = 0;
    while (Clock::now() < end) {
        auto walked = books::walk_books(root);
        ++walks;
        if (!walked) {
            if (failures++ == 0) first = walked.error().text();
        } else {
            EXPECT_NE(std::find(walked->books.begin(), walked->books.end(), root / "stays/kept.epub"),
                      walked->books.end());
        }
    }
    stop = true;
    churn.join();
    EXPECT_EQ(failures, 0) << "of " << walks << " walks; first: " << first;
}

// The walk against find(1) over a copy of this machine's documentation
// tree, with links to files and folders, hidden folders with books in them,
// sockets and pipes added.
TEST(BooksWalk, MatchesFindOnARealTree) {
    const fs::path doc = "/usr/share/doc";
    if (!fs::is_directory(doc) || !orvell_testing::have("find")) GTEST_SKIP() << "no documentation tree";
    orvell_testing::TempDir tmp;
    const fs::path root = tmp / "books";
    // Hard links where the file system allows, so the copy costs no space.
    const std::string from = sh(doc.string()), to = sh(root.string());
    ASSERT_TRUE(
        run("cp -al " + from + " " + to + " 2>/dev/null || { rm -rf " + to + " && cp -a " + from + " " + to + "; }"));
    tmp.file("books/.hidden-shelf/secret.epub", "x");
    tmp.file("books/.hidden-shelf/sub/more.pdf", "x");
    tmp.file("books/shelf/.dot.epub", "x");
    fs::create_directory_symlink(root / "shelf", root / "shelf-link");
    fs::create_symlink(root / "shelf", root / "file-link.epub");
    make_socket(root / "shelf/s.epub");
    ASSERT_EQ(::mkfifo((root / "shelf/p.txt").c_str(), 0600), 0);

    auto walked = books::walk_books(root);
    ASSERT_TRUE(walked) << walked.error().text();

    const auto listed = [&](const std::string& type) {
        auto out =
            run("cd " + sh(root.string()) + " && find . -mindepth 1 -name '.*' -prune -o -type " + type + " -print");
        std::vector<fs::path> paths;
        std::istringstream lines(out.value_or(""));
        for (std::string line; std::getline(lines, line);) paths.push_back(root / fs::path(line).lexically_normal());
        return paths;
    };
    std::vector<fs::path> want_books;
    for (auto& p : listed("f")) {
        if (velmar_launcher::applications::can_open(p.native())) want_books.push_back(p);
    }
    std::vector<fs::path> want_folders = listed("d");
    want_folders.push_back(root);
    const auto by_path = [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; };
    std::sort(want_books.begin(), want_books.end(), by_path);
    std::sort(want_folders.begin(), want_folders.end(), by_path);
    EXPECT_GT(want_books.size(), 50u);
    EXPECT_EQ(as_paths(walked->books), want_books);
    EXPECT_EQ(as_paths(walked->folders), want_folders);
}

// ---- the watcher ----

// Polls the watcher every 10 ms for `span`; the times (since `from`) of
// each report of a settled change.
struct Reports {
    std::vector<Clock::duration> after;
    std::optional<std::string> error;
};
Reports watch_for(bookwatch::BookWatch& w, Clock::time_point from, Clock::duration span) {
    Reports r;
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        const auto now = Clock::now();
        auto changed = w.poll(now);
        if (!changed) {
            r.error = changed.error().text();
            return r;
        }
        if (*changed) r.after.push_back(now - from);
        std::this_thread::sleep_for(10ms);
    }
    return r;
}

struct Step {
    const char* what;
    std::string command;  // run in the Books folder's parent
};

TEST(BookWatch, EachBurstOfAUsersChangesGivesOneRescanAndWatchingGoesOn) {
    if (!orvell_testing::have("rsync")) GTEST_SKIP() << "rsync is not installed";
    shelf::Shelf shelf;
    const auto& tmp = shelf.tmp;
    const fs::path root = tmp / "books";
    tmp.file("books/first.epub", "x");
    tmp.file("books/old/old.epub", "x");
    tmp.file("books/old/deeper/older.epub", "x");
    tmp.file("incoming/single.epub", std::string(300000, 'b'));
    for (int i = 0; i < 12; ++i) tmp.file("incoming/shelf/part" + std::to_string(i) + ".epub", std::string(20000, 'p'));
    tmp.file("incoming/shelf/inner/deep.pdf", "x");
    for (int i = 0; i < 20; ++i) tmp.file("incoming/sync/book" + std::to_string(i) + ".txt", "t");
    tmp.file("incoming/moved.epub", "m");

    auto w = bookwatch::BookWatch::watch(root);
    ASSERT_TRUE(w) << w.error().text();
    EXPECT_EQ(w->watched(), 3u);
    auto& library = shelf.wire();

    const std::vector<Step> steps = {
        {"cp a book in", "cp incoming/single.epub books/"},
        {"cp -r a folder", "cp -r incoming/shelf books/"},
        {"rsync a folder", "rsync -a incoming/sync books/"},
        {"mv a book in", "mv incoming/moved.epub books/shelf/inner/"},
        {"mv a book out", "mv books/shelf/part0.epub incoming/"},
        {"mkdir -p", "mkdir -p books/a/b/c"},
        {"cp into the new folder", "cp incoming/single.epub books/a/b/c/late.epub"},
        {"rm -rf a sub-folder", "rm -rf books/old"},
        {"rm -rf a watched folder with folders in it", "rm -rf books/shelf"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(run("cd " + sh(tmp.path.string()) + " && " + step.command)) << step.command;
        const auto done = Clock::now();
        const auto reports = watch_for(*w, done, 1500ms);
        ASSERT_FALSE(reports.error) << *reports.error;
        ASSERT_EQ(reports.after.size(), 1u);
        EXPECT_GE(reports.after[0], 350ms);
        EXPECT_LT(reports.after[0], 1200ms);
        // After the report the library's rescan sees exactly what is in
        // the folder.
        library.poll(shelf.views());
        auto walked = books::walk_books(root);
        ASSERT_TRUE(walked);
        std::vector<std::string> in_library;
        for (const auto& b : library.books) in_library.push_back(b.path);
        EXPECT_EQ(in_library, walked->books);
        auto found = run("cd " + sh(root.string()) + " && find . -type f -name '*.*' ! -name '.*' | sort");
        ASSERT_TRUE(found);
        std::set<std::string> want;
        std::istringstream lines(*found);
        for (std::string line; std::getline(lines, line);) want.insert(fs::path(line).lexically_normal().string());
        const auto got = relative(walked->books, root);
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
        // Every folder of the tree is watched again after the rebuild.
        EXPECT_EQ(w->watched(), walked->folders.size());
    }
}

TEST(BookWatch, NothingHappensNothingIsReported) {
    orvell_testing::TempDir tmp;
    tmp.file("books/a.epub", "x");
    auto w = bookwatch::BookWatch::watch(tmp / "books");
    ASSERT_TRUE(w);
    // Reading a book is not a change.
    ASSERT_FALSE(orvell_testing::slurp(tmp / "books/a.epub").empty());
    const auto reports = watch_for(*w, Clock::now(), 500ms);
    EXPECT_FALSE(reports.error);
    EXPECT_TRUE(reports.after.empty());
    EXPECT_FALSE(w->due());
}

TEST(BookWatch, MovingTheBooksFolderStopsWatchingWithOneLastRescan) {
    orvell_testing::TempDir tmp;
    tmp.file("books/a.epub", "x");
    std::optional<bookwatch::BookWatch> w;
    auto made = bookwatch::BookWatch::watch(tmp / "books");
    ASSERT_TRUE(made);
    w.emplace(std::move(*made));
    fs::rename(tmp / "books", tmp / "books-renamed");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(bookwatch::rescan_wanted(w, Clock::now()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(orvell_testing::stamped(said),
              std::vector<std::string>{"slate-session: library watch stopped: Library directory moved or removed"});
    EXPECT_FALSE(w.has_value());
    // No further watching in this session.
    orvell_testing::put(tmp / "books-renamed/b.epub", "x");
    EXPECT_FALSE(bookwatch::rescan_wanted(w, Clock::now() + 10s));

    // Removing it outright does the same.
    tmp.file("again/a.epub", "x");
    auto second = bookwatch::BookWatch::watch(tmp / "again");
    ASSERT_TRUE(second);
    fs::remove_all(tmp / "again");
    auto polled = second->poll(Clock::now());
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().text(), bookwatch::kStopped);
}

TEST(BookWatch, TheWaitRestartsWithEveryChange) {
    orvell_testing::TempDir tmp;
    tmp.file("books/a.epub", "x");
    auto w = bookwatch::BookWatch::watch(tmp / "books");
    ASSERT_TRUE(w);
    const auto t0 = Clock::now();
    orvell_testing::put(tmp / "books/b.epub", "x");
    ASSERT_EQ(w->poll(t0), false);
    EXPECT_EQ(w->due(), t0 + 350ms);
    orvell_testing::put(tmp / "books/c.epub", "x");
    ASSERT_EQ(w->poll(t0 + 300ms), false);
    EXPECT_EQ(w->poll(t0 + 600ms), false);  // 300 ms since the last change
    EXPECT_EQ(w->poll(t0 + 650ms), true);
    EXPECT_FALSE(w->due());
    EXPECT_EQ(w->poll(t0 + 2s), false);
}

// Polls until the watcher reports a settled change (at most `span` of
// real time); false on an error or none.
bool reported(bookwatch::BookWatch& w, Clock::duration span = 5s) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        auto changed = w.poll(Clock::now());
        if (!changed) {
            ADD_FAILURE() << changed.error().text();
            return false;
        }
        if (*changed) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A chain of folders 70 deep copied onto the card while the session runs:
// watching goes on, the library says once what it leaves out, keeps the
// chain's books above the bound and every book copied in afterwards.
TEST(BookWatch, ADeepChainAddedLaterIsLeftOutAndWatchingGoesOn) {
    shelf::Shelf shelf;
    const auto& tmp = shelf.tmp;
    const fs::path root = tmp / "books";
    tmp.file("books/first.txt", "x");
    auto w = bookwatch::BookWatch::watch(root);
    ASSERT_TRUE(w) << w.error().text();
    auto& library = shelf.wire();
    ASSERT_EQ(library.books.size(), 1u);

    fs::path chain = root / "chain";
    for (int i = 1; i <= 70; ++i) {
        chain /= "level" + std::to_string(i);
        if (i == 30 || i == 70) {
            fs::create_directories(chain);
            orvell_testing::put(chain / ("at" + std::to_string(i) + ".txt"), "x");
        }
    }
    ASSERT_TRUE(reported(*w));
    const auto said = orvell_testing::said([&] { library.poll(shelf.views()); });
    std::vector<std::string> titles;
    for (const auto& b : library.books) titles.push_back(fs::path(b.path).filename().string());
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"at30.txt", "first.txt"}));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("slate-session: library: " + root.string() + "/chain/level1/")) << said[0];
    EXPECT_TRUE(said[0].contains("/level63/level64 lies more than 64 folders below the Books folder")) << said[0];
    // Every folder the walk reads is watched: the Books folder, "chain" and
    // the 63 levels under it.
    EXPECT_EQ(w->watched(), 65u);

    // Later books are seen, and the left-out branch is not said again.
    tmp.file("incoming/late.txt", "x");
    ASSERT_TRUE(run("mv " + sh((tmp / "incoming/late.txt").string()) + " " + sh(root.string())));
    ASSERT_TRUE(reported(*w));
    EXPECT_TRUE(orvell_testing::said([&] { library.poll(shelf.views()); }).empty());
    EXPECT_EQ(library.books.size(), 3u);
}

// The inodes of the folders an inotify descriptor of this process watches.
std::set<ino_t> watched_inodes(int fd) {
    std::set<ino_t> out;
    std::istringstream info(orvell_testing::slurp("/proc/self/fdinfo/" + std::to_string(fd)));
    for (std::string line; std::getline(info, line);) {
        const auto at = line.find(" ino:");
        if (!line.starts_with("inotify wd:") || at == std::string::npos) continue;
        out.insert(static_cast<ino_t>(std::stoull(line.substr(at + 5), nullptr, 16)));
    }
    return out;
}

// Runs body in a forked child inside a user namespace of its own whose
// limit of inotify watches is `limit`, its standard error written to
// `said`; body checks what it expects with the check it is given. The
// child's exit status (77 where no such namespace can be made, -1 when it
// did not exit, 1 when a check failed), and what failed.
struct LimitedRun {
    int status = -1;
    std::string problems;
};
using Check = std::function<void(bool ok, const std::string& what)>;
LimitedRun with_watches_limited_to(int limit, const fs::path& said, const std::function<void(const Check&)>& body) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(out[0]);
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        const auto write_to = [](const char* path, const std::string& text) {
            const int fd = ::open(path, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        if (::unshare(CLONE_NEWUSER) != 0) ::_exit(77);
        write_to("/proc/self/setgroups", "deny");
        write_to("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_to("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        if (!write_to("/proc/sys/user/max_inotify_watches", std::to_string(limit))) ::_exit(77);
        const int log = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, 2);
        std::string problems;
        body([&](bool ok, const std::string& what) {
            if (!ok) problems += what + "\n";
        });
        int code = problems.empty() ? 0 : 1;
        if (::write(out[1], problems.data(), problems.size()) < 0) code = 3;
        ::_exit(code);
    }
    ::close(out[1]);
    LimitedRun r;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.problems.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

// A card with more folders than the system gives inotify watches (here a
// user namespace's own limit of 40): the watcher keeps the 40, says once
// that the rest are looked at instead, and a book copied into a folder past
// the watches is reported at the next look, then again while it grows; a
// change where a watch is is reported at once as before.
TEST(BookWatch, PastTheSystemsWatchesTheRestIsLookedAt) {
    orvell_testing::TempDir tmp;
    const fs::path root = tmp / "books";
    tmp.file("books/first.epub", "x");
    for (int i = 0; i < 100; ++i) tmp.file("books/shelf/b" + std::to_string(i) + "/one.epub", "x");
    const fs::path said = tmp / "said";
    const auto [status, problems] = with_watches_limited_to(40, said, [&](const Check& check) {
        auto w = bookwatch::BookWatch::watch(root);
        if (!w) return check(false, w.error().text());
        check(w->watched() == 40, "watched " + std::to_string(w->watched()));
        check(w->looked_at() == 62, "looked at " + std::to_string(w->looked_at()));
        const auto inodes = watched_inodes(w->fd());
        fs::path outside;
        for (int i = 0; i < 100 && outside.empty(); ++i) {
            const fs::path b = root / ("shelf/b" + std::to_string(i));
            struct stat st {};
            if (::stat(b.c_str(), &st) == 0 && !inodes.contains(st.st_ino)) outside = b;
        }
        check(!outside.empty(), "every folder is watched");
        const auto t0 = Clock::now();

        // A change where a watch is: reported at once.
        orvell_testing::put(root / "second.epub", "x");
        check(w->poll(t0) == false, "a report before the wait");
        check(w->poll(t0 + 400ms) == true, "no report of a watched change");

        // Past the watches: nothing until the next look, then the report.
        orvell_testing::put(outside / "new.epub", "x");
        check(w->poll(t0 + 1s) == false, "a report of an unwatched change without a look");
        const auto look = t0 + bookwatch::kLookEvery + 2s;
        check(w->poll(look) == false, "a report before the wait after the look");
        check(w->poll(look + 400ms) == true, "the look found no change");
        auto walked = books::walk_books(root);
        check(walked &&
                  std::find(walked->books.begin(), walked->books.end(), outside / "new.epub") != walked->books.end(),
              "the new book is not listed");

        // The book grows there (a copy going on): looked at again after 5 s
        // and reported; once it stays as it is, nothing more.
        orvell_testing::put(outside / "new.epub", std::string(5000, 'y'));
        const auto again = look + bookwatch::kLookAgain + 2s;
        check(w->poll(again) == false && w->poll(again + 400ms) == true, "the growing book was not reported");
        const auto quiet = again + bookwatch::kLookAgain + 2s;
        check(w->poll(quiet) == false && w->poll(quiet + 400ms) == false, "an unchanged folder was reported");
        check(w->watched() == 40 && w->looked_at() == 62, "after the rebuilds: watched " +
                                                              std::to_string(w->watched()) + ", looked at " +
                                                              std::to_string(w->looked_at()));
    });
    if (status == 77) GTEST_SKIP() << "no user namespace with a limit of its own here";
    ASSERT_NE(status, -1);
    EXPECT_EQ(status, 0) << problems;
    const auto lines = orvell_testing::stamped(orvell_testing::slurp(said));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "slate-session: library watch: the system gives no more inotify watches "
                         "(fs.inotify.max_user_watches), so 62 of the 102 folders under the Books folder are looked at "
                         "every 30 s instead of watched"});
}

// Whether fd is open on an inotify instance.
bool an_inotify(int fd) {
    std::error_code ec;
    return fd >= 0 && fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec) == "anon_inode:inotify";
}

// Closing a watch set waits for the kernel to retire its watches (a grace
// period), so a rebuild keeps the old set open beside the new one until it
// is let go of. Where the two together would pass the system's watches
// (here a user namespace's limit of 40) the old goes first, and the new
// one holds every folder with nothing said of a shortage.
TEST(BookWatch, ARebuildKeepsTheOldSetUntilItIsLetGoOfUnlessBothWouldNotFit) {
    orvell_testing::TempDir tmp;
    const fs::path root = tmp / "books";
    tmp.file("books/first.epub", "x");
    for (int i = 0; i < 9; ++i) tmp.file("books/b" + std::to_string(i) + "/one.epub", "x");
    const fs::path said = tmp / "said";
    const auto [status, problems] = with_watches_limited_to(40, said, [&](const Check& check) {
        auto w = bookwatch::BookWatch::watch(root);
        if (!w) return check(false, w.error().text());
        check(w->watched() == 10 && w->replaced_fd() == -1, "watched " + std::to_string(w->watched()));
        const int first = w->fd();
        const auto t0 = Clock::now();
        orvell_testing::put(root / "second.epub", "x");
        check(w->poll(t0) == false && w->poll(t0 + 400ms) == true, "no report of the change");
        check(w->fd() != first && w->replaced_fd() == first && an_inotify(first),
              "the old set was not kept beside the new one");
        check(w->watched() == 10 && w->looked_at() == 0, "the new set is short");
        w->let_go_of_replaced();
        check(w->replaced_fd() == -1 && !an_inotify(first), "the old set was not let go of");

        // 26 folders more: 36 in all, which fit alone but not beside the 10.
        for (int i = 0; i < 26; ++i) orvell_testing::put(root / ("c" + std::to_string(i)) / "one.epub", "x");
        const int second = w->fd();
        check(w->poll(t0 + 1s) == false && w->poll(t0 + 1s + 400ms) == true, "no report of the folders");
        check(w->watched() == 36 && w->looked_at() == 0,
              "watched " + std::to_string(w->watched()) + ", looked at " + std::to_string(w->looked_at()));
        check(w->replaced_fd() == -1 && (w->fd() == second || !an_inotify(second)), "the old set was kept");
    });
    if (status == 77) GTEST_SKIP() << "no user namespace with a limit of its own here";
    ASSERT_NE(status, -1);
    EXPECT_EQ(status, 0) << problems;
    EXPECT_EQ(orvell_testing::slurp(said), "");
}

TEST(BookWatch, WatchFailsWithTheWalksError) {
    orvell_testing::TempDir tmp;
    auto none = bookwatch::BookWatch::watch(tmp / "missing");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().os_code, ENOENT);
}

}  // namespace
