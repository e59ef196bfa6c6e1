// The reading mode as the launcher starts it: on a reMarkable 2 testbed,
// with the test display owner as its panel, it writes its ready file, puts
// the sample book's page with its chrome on the glass, and ends with status
// 0 when it is asked to stop.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../engine_world.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using reader_test::EngineWorld;

fs::path sample() { return fs::path(ORVELL_TESTDATA) / "books" / "small.epub"; }

// The parent of a process, from /proc; 0 when it is gone.
pid_t parent_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// The reader below the testbed's runner (which starts it as a child of its
// own): the process named velmar-reader that descends from root.
pid_t reader_below(pid_t root) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(e.path() / "comm");
        std::string c;
        std::getline(comm, c);
        if (c != "velmar-reader") continue;
        for (pid_t p = std::stoi(name); p > 1; p = parent_of(p))
            if (p == root) return std::stoi(name);
    }
    return 0;
}

using Env = std::map<std::string, std::optional<std::string>>;

// The reader started on the reMarkable 2 testbed as a child, with this
// process's environment, the world's and `changes` (nullopt unsets), all
// made before the fork: the test owner's thread runs beside it. With `err`
// its standard error goes to that file.
pid_t start_on_testbed(const EngineWorld& w, const Env& changes, const std::optional<fs::path>& err = std::nullopt) {
    Env all;
    for (char** e = environ; *e; ++e) {
        const std::string_view kv(*e);
        const auto eq = kv.find('=');
        if (eq != std::string_view::npos) all[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    }
    for (const auto& [k, v] : w.env()) all[k] = v;
    for (const auto& [k, v] : changes) all[k] = v;
    std::vector<std::string> entries;
    for (const auto& [k, v] : all)
        if (v) entries.push_back(k + "=" + *v);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string run = (fs::path(ORVELL_TESTDATA) / "devices" / "run").string();
    std::string device = "remarkable2", dashes = "--", program = VELMAR_READER_PROGRAM;
    char* argv[] = {const_cast<char*>(run.c_str()), device.data(), dashes.data(), program.data(), nullptr};
    const std::string err_path = err ? err->string() : std::string();

    const pid_t child = ::fork();
    if (child == 0) {
        if (!err_path.empty()) {
            const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) ::dup2(fd, STDERR_FILENO);
        }
        ::execve(run.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return child;
}

long dark_rows(const std::vector<std::uint8_t>& grey, std::uint32_t w, std::uint32_t y0, std::uint32_t y1) {
    long n = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = 0; x < w; ++x) n += grey[static_cast<std::size_t>(y) * w + x] < 128;
    return n;
}

TEST(ReadingMode, ShowsTheBooksFirstFrameUnderTheOwnerAndLeavesOnSigterm) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (::access("/usr/bin/umockdev-run", X_OK) != 0) GTEST_SKIP() << "umockdev is needed for the device testbed";
    EngineWorld w;
    auto owner = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
    ASSERT_TRUE(owner) << owner.error().text();
    const fs::path ready = w.dir / "ready";
    // A copy: the leave writes KOReader's sidecar beside the book.
    const fs::path book = w.dir / "book.epub";
    fs::copy_file(sample(), book);

    const pid_t child = start_on_testbed(w, {{"ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().string()},
                                             {"VELMAR_OPEN", book.string()},
                                             {"VELMAR_APP_READY_FILE", ready.string()},
                                             {"VELMAR_START_PARKED", std::nullopt}});
    ASSERT_GE(child, 0);

    const bool drawn = (*owner)->wait_for_updates(1, 60s);
    EXPECT_TRUE(fs::exists(ready));
    std::string said;
    std::getline(std::ifstream(ready), said);
    EXPECT_EQ(said, "ready");
    ASSERT_TRUE(drawn) << "no frame reached the panel";
    ASSERT_TRUE((*owner)->write_png(w.dir / "screen.png"));
    EXPECT_TRUE(fs::file_size(w.dir / "screen.png") > 0);

    // The page's text in the middle, the header and the footer bands in
    // their places (the bands are 221 and 215 rows of a 1680-row page).
    const auto grey = (*owner)->grey();
    const std::uint32_t W = 1404, H = 1872, top = H * 221 / 1680, bottom = H - H * 215 / 1680;
    ASSERT_EQ(grey.size(), std::size_t{W} * H);
    EXPECT_GT(dark_rows(grey, W, 0, top), 50) << "no header";
    EXPECT_GT(dark_rows(grey, W, top, bottom), 5000) << "no page text";
    EXPECT_GT(dark_rows(grey, W, bottom, H), 50) << "no footer";
    EXPECT_EQ(grey[0], 255);

    pid_t reader = 0;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return (reader = reader_below(child)) != 0; }, 20ms);
    ASSERT_NE(reader, 0) << "the reader process was not found below the runner";
    ASSERT_EQ(::kill(reader, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// With the rotation locked and the bars away the loop waits up to a
// minute at a time. A stop handled on another of the reader's threads (the
// toolkit's threads leave every signal open, so the kernel may pick any of
// them) still ends that wait at once, and the reader leaves as it does for
// any stop.
TEST(ReadingMode, AStopHandledOnAToolkitThreadEndsTheLoopsLongWait) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (::access("/usr/bin/umockdev-run", X_OK) != 0) GTEST_SKIP() << "umockdev is needed for the device testbed";
    EngineWorld w;
    auto owner = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
    ASSERT_TRUE(owner) << owner.error().text();
    const fs::path book = w.dir / "book.epub", log = w.dir / "reader.log";
    fs::copy_file(sample(), book);
    orvell_testing::put(w.dir / "readerdata/reader.conf", "rotate=portrait\n");
    const pid_t child = start_on_testbed(w,
                                         {{"ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().string()},
                                          {"VELMAR_OPEN", book.string()},
                                          {"VELMAR_START_PARKED", std::nullopt}},
                                         log);
    ASSERT_GE(child, 0);
    const auto guard = std::chrono::steady_clock::now() + 120s;
    const auto before_guard = [&] { return std::chrono::steady_clock::now() < guard; };
    // The start's last word, then the main thread in the loop's wait.
    while (orvell_testing::slurp(log).find("velmar-reader: this open ") == std::string::npos && before_guard())
        std::this_thread::sleep_for(20ms);
    pid_t reader = 0;
    while (!(reader = reader_below(child)) && before_guard()) std::this_thread::sleep_for(20ms);
    ASSERT_NE(reader, 0) << orvell_testing::slurp(log);
    const auto waiting = [&] {
        const std::string wchan = orvell_testing::proc_file(reader, "wchan").value_or("");
        return wchan == "do_sys_poll" || wchan == "ep_poll";
    };
    while (!waiting() && before_guard()) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(waiting()) << orvell_testing::slurp(log);
    pid_t other = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(reader) + "/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        const pid_t tid = std::stoi(it->path().filename().string());
        if (tid != reader) other = tid;
    }
    ASSERT_NE(other, 0) << "the reader has no thread besides its main one";
    ASSERT_EQ(::syscall(SYS_tgkill, reader, other, SIGTERM), 0);
    // Far less than the minute the wait would run to.
    const auto ended_by = std::chrono::steady_clock::now() + 20s;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < ended_by)
        std::this_thread::sleep_for(20ms);
    if (ended != child) {
        ::kill(reader, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the stop did not end the loop's wait:\n" << orvell_testing::slurp(log);
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(orvell_testing::slurp(log).find("velmar-reader: asked to stop; saving the page and closing the book."),
              std::string::npos);
}

// Without a book there is nothing to show: status 2, and the ready file is
// written first all the same (the launcher learns the reader is alive
// before the book is looked at).
TEST(ReadingMode, EndsWithTwoWhenThereIsNoBook) {
    EngineWorld w;
    const fs::path ready = w.dir / "ready";
    struct Case {
        std::optional<std::string> open;
        std::string line;
    };
    const Case cases[] = {
        {std::nullopt,
         "velmar-reader: no VELMAR_OPEN, so there is no book to open: tap a book in My Library, "
         "because this reader has no file browser of its own yet."},
        {"",
         "velmar-reader: no VELMAR_OPEN, so there is no book to open: tap a book in My Library, because this "
         "reader has no file browser of its own yet."},
        {(w.dir / "gone.epub").string(),
         "velmar-reader: " + (w.dir / "gone.epub").string() + " is not there any more, so there is nothing to open."},
        {w.dir.path.string(),
         "velmar-reader: " + w.dir.path.string() + " is not there any more, so there is nothing to open."},
    };
    for (const Case& c : cases) {
        fs::remove(ready);
        auto env = w.env();
        env["VELMAR_OPEN"] = c.open;
        env["VELMAR_APP_READY_FILE"] = ready.string();
        const auto r = reader_test::run_reader({}, env);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(r.logged(c.line)) << r.err;
        EXPECT_TRUE(fs::exists(ready));
    }
}

// The toolkit starts while the book opens beside it; a book that will not
// open ends the start with its own line last and status 1, and what the
// toolkit said meanwhile (Qt's word on a missing runtime folder, here) is
// not said: it would not have been made. A file that is no book (empty,
// a picture that does not decode) says so in the engine's sentence and
// draws no page, blank or not.
TEST(ReadingMode, ABookThatWillNotOpenEndsOnItsLineWithNothingOfTheToolkit) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (::access("/usr/bin/umockdev-run", X_OK) != 0) GTEST_SKIP() << "umockdev is needed for the device testbed";
    struct Case {
        const char* name;
        std::string bytes;
        const char* sentence;  // the engine's, when the file is no book
    } cases[] = {
        {"broken.epub", "PK not really", nullptr},
        {"empty.fb2", "", "is not a book this reader can show: it is empty."},
        {"broken.png", orvell_testing::slurp(reader_test::books() / "picture.png").substr(0, 80),
         "is not a book this reader can show: its picture would not decode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld w;
        auto owner = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
        ASSERT_TRUE(owner) << owner.error().text();
        const fs::path broken = w.dir.file(c.name, c.bytes), err = w.dir / "err";
        const pid_t child = start_on_testbed(w,
                                             {{"ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().string()},
                                              {"VELMAR_OPEN", broken.string()},
                                              {"VELMAR_APP_READY_FILE", (w.dir / "ready").string()},
                                              {"XDG_RUNTIME_DIR", std::nullopt},
                                              {"VELMAR_START_PARKED", std::nullopt}},
                                             err);
        ASSERT_GE(child, 0);
        // It ends, or it opened after all and drew a page; then it is
        // stopped, and the case has failed.
        int status = 0;
        pid_t ended = 0;
        ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
            ended = ::waitpid(child, &status, WNOHANG);
            return ended != 0 || !(*owner)->updates().empty();
        }));
        if (ended == 0) {
            ::kill(child, SIGTERM);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the reader drew a page of it: " << orvell_testing::slurp(err);
            continue;
        }
        ASSERT_EQ(ended, child);
        const std::string said = orvell_testing::slurp(err);
        ASSERT_TRUE(WIFEXITED(status)) << said;
        EXPECT_EQ(WEXITSTATUS(status), 1) << said;
        const auto lines = orvell_testing::unstamped(said);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("velmar-reader: " + broken.string() + " would not open: ", 0), 0u) << said;
        if (c.sentence) {
            EXPECT_NE(lines.back().find(broken.string() + " " + c.sentence), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("qt:"), std::string::npos) << said;
        EXPECT_EQ((*owner)->updates().size(), 0u);
    }
}

}  // namespace
