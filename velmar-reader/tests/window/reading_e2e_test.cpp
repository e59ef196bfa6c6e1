// The reading mode end to end, as the session runs it on a reMarkable 2:
// the real program under a device testbed, the test display owner as its
// panel, replayed touches and page keys as its finger, a launcher that it
// parks to and wakes from, and a SIGTERM that makes it leave.
#include <poll.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../engine_world.h"
#include "../long_book.h"
#include "../outsized_books.h"
#include "calibre_kept_file.h"
#include "window/in_process_reader.h"
#include "reading/face_flow.h"
#include "reading/leaving.h"
#include "reading/loop.h"
#include "reading/page_publish.h"
#include "reading/panel_turn.h"
#include "reading/park.h"
#include "reading/reading.h"
#include "reading/signals.h"
#include "book/aside.h"
#include "book/start.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/services/face.h"
#include "orvell_platform_linux/child.h"
#include "orvell_platform_linux/way_out.h"
#include "orvell_records/book_facts.h"
#include "orvell_records/readerface.h"
#include "orvell_records/store.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/log.h"
#include "orvell_testing/wait.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using reader_test::EngineWorld;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two files' bytes the same, or what they are (their sizes, not their
// megabytes of pixels) when not.
::testing::AssertionResult same_bytes(const fs::path& a, const fs::path& b) {
    const std::string x = slurp(a), y = slurp(b);
    if (x == y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " (" << x.size() << " bytes) differs from " << b << " (" << y.size()
                                         << " bytes)";
}

// Polls the reader's log for a line until the time is up.
bool logged_within(const fs::path& log, const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (slurp(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// In a forked child before its exec, as the session's child runner leaves
// them: every signal at its default and open, whatever this process's
// earlier tests left (an in-process reader's handlers, a mask the testbeds'
// preload left blocked).
void signals_as_the_runner_leaves_them() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The reader as the session starts it: the session here is a shell named
// "slate-session" (the launcher the reader looks for above itself) that
// notes each SIGUSR1 the reader sends it and waits for the reader's end.
struct Session {
    pid_t shell = -1;
    pid_t reader = 0;
    int status = -1;

    bool start(const fs::path& dir, const std::map<std::string, std::optional<std::string>>& env) {
        const fs::path session = dir / "slate-session";
        fs::create_symlink("/bin/sh", session);
        const std::string script =
            "trap 'echo told >> \"$0.told\"' USR1\n"
            "\"$@\" 2> \"$0.log\" & echo $! > \"$0.pid\"\n"
            "pid=$!\n"
            "while kill -0 $pid 2>/dev/null; do wait $pid; st=$?; done\n"
            "exit $st\n";
        shell = ::fork();
        if (shell < 0) return false;
        if (shell == 0) {
            signals_as_the_runner_leaves_them();
            for (const auto& [k, v] : env) {
                if (v)
                    ::setenv(k.c_str(), v->c_str(), 1);
                else
                    ::unsetenv(k.c_str());
            }
            ::execl(session.c_str(), "slate-session", "-c", script.c_str(), (dir / "session").c_str(),
                    VELMAR_READER_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        orvell_testing::within(
            orvell_testing::kGuard,
            [&] {
                std::ifstream pid(dir / "session.pid");
                if (!(pid >> reader)) reader = 0;
                return reader != 0;
            },
            20ms);
        return reader != 0;
    }
    bool wait() { return ::waitpid(shell, &status, 0) == shell && WIFEXITED(status); }
    ~Session() {
        if (shell > 0 && status == -1) {
            if (reader > 0) ::kill(reader, SIGKILL);
            ::waitpid(shell, &status, 0);
        }
    }
};

// The real program on a reMarkable 2 testbed with a test display owner as
// its panel, in a world of its own.
class ReadingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
        ASSERT_TRUE(tb.ok()) << tb.error();
        auto started = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
        ASSERT_TRUE(started) << started.error().text();
        owner = std::move(*started);
    }
    orvell_testbed::Testbed tb{"remarkable2"};
    EngineWorld w;
    std::unique_ptr<velmar_ui::display::TestOwner> owner;
};

TEST_F(ReadingEndToEnd, TurnsParksWakesAndLeavesWritingInOrder) {
    ASSERT_TRUE(tb.plug("page-turner")) << tb.error();
    const fs::path book = w.dir / "book.epub";
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "small.epub", book);
    const fs::path ready = w.dir / "ready", panel = w.dir / "panel", log = w.dir / "session.log";

    auto env = w.env();
    env["ORVELL_DISPLAY_SOCKET"] = owner->socket_path().string();
    env["VELMAR_OPEN"] = book.string();
    env["VELMAR_APP_READY_FILE"] = ready.string();
    env["VELMAR_PANEL_FILE"] = panel.string();
    env["VELMAR_OPEN_FILE"] = (w.dir / "open").string();
    env["VELMAR_POWER_INHIBIT_FILE"] = (w.dir / "nosuspend").string();
    env["ORVELL_SLATE_SESSION"] = "1";
    env["ORVELL_IDLE_WORK_LOCK"] = (w.dir / "idle.lock").string();
    env["VELMAR_ORIENTATION_FILE"] = (w.dir / "orientation").string();
    env["VELMAR_START_PARKED"] = std::nullopt;

    Session s;
    ASSERT_TRUE(s.start(w.dir.path, env)) << slurp(log);

    // Ready before anything slow, then the first frame, a flashing full.
    ASSERT_TRUE(owner->wait_for_updates(1, 60s)) << slurp(log);
    EXPECT_EQ(slurp(ready), "ready\n");
    ASSERT_TRUE(logged_within(log, "velmar-reader: this reader can park", 60s)) << slurp(log);
    const auto first = owner->updates();
    ASSERT_GE(first.size(), 1u);
    EXPECT_EQ(first[0].mode, 1u);
    EXPECT_EQ(first[0].waveform, 2u);

    // Touches in the first 800 ms after the first frame are dropped; after
    // that the finger turns pages: a tap on the right, a swipe to the left,
    // a tap on the left.
    // The input opens right after the first frame; the sleep faces are
    // written once the book is counted, which the footer below waits for.
    ASSERT_TRUE(logged_within(log, "velmar-reader: face: after the first frame", 60s)) << slurp(log);
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return slurp(log); })) << slurp(log);
    // The first frame, and the footer once the whole book is counted.
    const std::size_t opened = owner->updates().size();
    ASSERT_TRUE(owner->write_png(w.dir / "page1.png"));
    const auto page1 = owner->grey();
    ASSERT_TRUE(tb.play("touch", "reader-turns-b")) << tb.error();
    // The owner copies an update's rows onto its glass as it counts it: the
    // glass read at the count is the page turned.
    ASSERT_TRUE(owner->wait_for_updates(opened + 1, 10s)) << slurp(log);
    const auto page2 = owner->grey();
    EXPECT_NE(page2, page1) << "the tap on the right turned nothing";
    ASSERT_TRUE(owner->wait_for_updates(opened + 2, 10s)) << slurp(log);
    const auto page3 = owner->grey();
    EXPECT_NE(page3, page2) << "the swipe turned nothing";
    ASSERT_TRUE(owner->wait_for_updates(opened + 3, 10s)) << slurp(log);
    EXPECT_EQ(owner->grey(), page2) << "the tap on the left did not go back to page 2";

    // A page turner's page key turns forward.
    ASSERT_TRUE(tb.play("page-turner", "volume-down")) << tb.error();
    ASSERT_TRUE(owner->wait_for_updates(opened + 4, 10s)) << slurp(log);
    EXPECT_EQ(owner->grey(), page3) << "the page key did not turn to page 3";

    // SIGUSR1 from the session: a park for a sleep. The page and the sitting
    // are stored before the panel goes back; the launcher is told.
    ASSERT_EQ(::kill(s.reader, SIGUSR1), 0);
    ASSERT_TRUE(logged_within(log, "velmar-reader: the park went: ", 60s)) << slurp(log);
    // The park's last line, said after its order: the log is read whole
    // only once it is there.
    ASSERT_TRUE(
        logged_within(log, "velmar-reader: the face was written before the panel went back, not after it: ", 60s))
        << slurp(log);
    EXPECT_EQ(slurp(panel), "sleep\n");
    EXPECT_TRUE(logged_within(w.dir / "session.told", "told", 60s));
    const std::string parked = slurp(log);
    EXPECT_NE(parked.find("velmar-reader: parking (sleep): the page, then the panel."), std::string::npos);
    const std::size_t went =
        parked.find("velmar-reader: the park went: position, session, face, panel, off-face, conf, push\n");
    EXPECT_NE(went, std::string::npos) << parked;
    // The face before the panel is this reader's own order: the next line
    // says why.
    const std::size_t next_line = parked.find('\n', went) + 1;
    const std::size_t reason =
        parked.find("velmar-reader: the face was written before the panel went back, not after it: ", next_line);
    ASSERT_NE(reason, std::string::npos) << parked;
    EXPECT_EQ(parked.find('\n', reason), parked.find('\n', next_line)) << "the reason is not the line after the order";
    EXPECT_TRUE(fs::exists(w.dir / "readerdata" / "sessions.read") || fs::exists(w.dir / "state" / "sessions.read"));
    const std::size_t before_wake = owner->updates().size();

    // SIGUSR2: the wake puts the held page back with one full update.
    ASSERT_EQ(::kill(s.reader, SIGUSR2), 0);
    ASSERT_TRUE(owner->wait_for_updates(before_wake + 1, 10s)) << slurp(log);
    ASSERT_TRUE(logged_within(log, "velmar-reader: back on page 3 of ", 60s)) << slurp(log);
    EXPECT_EQ(owner->grey(), page3);
    EXPECT_NE(slurp(log).find("blitted rather than rendered"), std::string::npos);

    // SIGTERM: the leave, in the hand-over order, and status 0.
    ASSERT_EQ(::kill(s.reader, SIGTERM), 0);
    ASSERT_TRUE(s.wait());
    EXPECT_EQ(WEXITSTATUS(s.status), 0) << slurp(log);
    const std::string all = slurp(log);
    EXPECT_NE(all.find("velmar-reader: asked to stop; saving the page and closing the book."), std::string::npos);
    EXPECT_NE(all.find("velmar-reader: the exit went: position, session, face, panel, off-face, conf, push\n"),
              std::string::npos)
        << all;
    // What the leave left for Home and for the next open: the sitting in
    // the sessions log, the book's record and Home's record with its
    // thumbnail, the sleep faces, reader.conf with the totals, and
    // KOReader's sidecar beside the book.
    const fs::path data = w.dir / "readerdata";
    std::size_t sittings = 0;
    {
        std::ifstream in(data / "sessions.read");
        for (std::string line; std::getline(in, line);) sittings += !line.empty() && line[0] != '#';
    }
    // The sitting before the park; the one after the wake turned no page.
    EXPECT_EQ(sittings, 1u) << slurp(data / "sessions.read");
    EXPECT_TRUE(fs::exists(data / "face.conf"));
    EXPECT_TRUE(fs::exists(w.dir / "state" / "face-off.pgm"));
    std::size_t homes = 0, positions = 0, thumbs = 0;
    for (const auto& e : fs::directory_iterator(data)) {
        homes += e.path().extension() == ".home";
        positions += e.path().extension() == ".pos";
    }
    for (const auto& e : fs::recursive_directory_iterator(w.dir.path))
        thumbs += e.path().filename().string().ends_with(".thumb.pgm");
    EXPECT_EQ(homes, 1u);
    EXPECT_EQ(positions, 1u);
    EXPECT_EQ(thumbs, 1u);
    const std::string conf = slurp(data / "reader.conf");
    EXPECT_NE(conf.find("\nread-pages=4\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\nread-sessions=1\n"), std::string::npos) << conf;
    EXPECT_TRUE(fs::exists(w.dir / "book.sdr" / "metadata.epub.lua"));
    EXPECT_NE(all.find("velmar-reader: closed after 4 page turn(s)."), std::string::npos) << all;
    EXPECT_EQ(count_of(all, "lost idle work ownership"), 0u);
    EXPECT_TRUE(fs::exists(w.dir / "readerdata" / "reader.conf")) << all;
}

// A parked start lays the book out and draws nothing until it is tapped;
// a tap that asks for another book makes the process start again in place
// with that book, not parked.
TEST_F(ReadingEndToEnd, AParkedStartTappedForAnotherBookStartsAgainWithIt) {
    const fs::path first = w.dir / "first.epub", other = w.dir / "other.epub", log = w.dir / "session.log";
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "small.epub", first);
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "small.epub", other);

    auto env = w.env();
    env["ORVELL_DISPLAY_SOCKET"] = owner->socket_path().string();
    env["VELMAR_OPEN"] = first.string();
    env["VELMAR_OPEN_FILE"] = (w.dir / "open").string();
    env["VELMAR_PANEL_FILE"] = (w.dir / "panel").string();
    env["VELMAR_POWER_INHIBIT_FILE"] = (w.dir / "nosuspend").string();
    env["ORVELL_SLATE_SESSION"] = "1";
    env["VELMAR_START_PARKED"] = "1";
    Session s;
    ASSERT_TRUE(s.start(w.dir.path, env)) << slurp(log);
    // A parked start lays the book out at nice 19, so on a loaded machine
    // (and more so through an emulator) it is the last to get a processor:
    // the patience is long, and the test's time limit longer still.
    ASSERT_TRUE(logged_within(log, "Waiting to be tapped.", 90s)) << slurp(log);
    // Said when the parked start is done and it waits for the tap alone:
    // whatever it drew came before.
    EXPECT_TRUE(owner->updates().empty()) << "a parked reader drew";

    std::ofstream(w.dir / "open") << "open=" << other.string() << "\nopen-from=library\n";
    ASSERT_EQ(::kill(s.reader, SIGUSR2), 0);
    ASSERT_TRUE(owner->wait_for_updates(1, 60s)) << slurp(log);
    const std::string said = slurp(log);
    EXPECT_NE(said.find("velmar-reader: the launcher asked for " + other.string() +
                        ", which differs from the file that was pre-opened. Starting again in place."),
              std::string::npos)
        << said;
    EXPECT_TRUE(logged_within(log, other.string() + " laid out to ", 60s)) << slurp(log);
    // The second start is not parked, and the first book was never written.
    EXPECT_EQ(count_of(said, "Waiting to be tapped."), 1u);
    ASSERT_TRUE(logged_within(log, "first frame on the glass", 60s)) << slurp(log);
    ASSERT_EQ(::kill(s.reader, SIGTERM), 0);
    ASSERT_TRUE(s.wait());
    EXPECT_EQ(WEXITSTATUS(s.status), 0) << slurp(log);
    std::size_t positions = 0;
    for (const auto& e : fs::directory_iterator(w.dir / "readerdata")) positions += e.path().extension() == ".pos";
    EXPECT_EQ(positions, 1u);
}

// Without a launcher above it a SIGUSR1 has nobody to give the panel to:
// it is logged and the reader reads on.
TEST_F(ReadingEndToEnd, WithoutALauncherSigusr1IsLoggedAndIgnored) {
    const fs::path log = w.dir / "reader.log";
    auto env = w.env();
    env["ORVELL_DISPLAY_SOCKET"] = owner->socket_path().string();
    // A copy: the leave writes KOReader's sidecar beside the book.
    const fs::path book = w.dir / "book.epub";
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "small.epub", book);
    env["VELMAR_OPEN"] = book.string();
    env["VELMAR_PANEL_FILE"] = (w.dir / "panel").string();
    env["VELMAR_START_PARKED"] = std::nullopt;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signals_as_the_runner_leaves_them();
        for (const auto& [k, v] : env) {
            if (v)
                ::setenv(k.c_str(), v->c_str(), 1);
            else
                ::unsetenv(k.c_str());
        }
        std::FILE* f = std::freopen(log.c_str(), "w", stderr);
        (void)f;
        ::execl(VELMAR_READER_PROGRAM, VELMAR_READER_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(owner->wait_for_updates(1, 60s)) << slurp(log);
    ASSERT_TRUE(logged_within(log, "this reader cannot park", 60s)) << slurp(log);
    ASSERT_EQ(::kill(child, SIGUSR1), 0);
    EXPECT_TRUE(logged_within(log,
                              "velmar-reader: a SIGUSR1 arrived but no launcher started this reader, so there is "
                              "nobody to hand the panel to. Carrying on.",
                              10s))
        << slurp(log);
    EXPECT_FALSE(fs::exists(w.dir / "panel"));
    // A stop while the book is still being counted saves nothing; the exit
    // below is the one of a counted book, whose face comes once it is.
    ASSERT_TRUE(logged_within(log, "velmar-reader: face: after the first frame", 60s)) << slurp(log);
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(slurp(log).find("velmar-reader: the exit went: position, session, face, panel"), std::string::npos)
        << slurp(log);
}

// The engine's cache as the reading mode reports it: a book's first open
// parses it and writes its cache entry; the next open reads it back out.
TEST_F(ReadingEndToEnd, ASecondOpenSaysItReadTheBookBackOutOfTheCache) {
    // Over the 30,000 bytes below which a book gets no cache entry.
    const fs::path book = w.dir / "book.epub";
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "sample-calibre.epub", book);
    const fs::path small = w.dir / "small.epub";
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "small.epub", small);
    // One open of the book, until the line about the cache; then the
    // reader is told to leave. Its whole log.
    const auto open_once = [&](const fs::path& opened = {}) {
        auto env = w.env();
        env["ORVELL_DISPLAY_SOCKET"] = owner->socket_path().string();
        env["VELMAR_OPEN"] = (opened.empty() ? book : opened).string();
        env["VELMAR_START_PARKED"] = std::nullopt;
        std::vector<std::string> changes;
        for (const auto& [k, v] : env) changes.push_back(v ? k + "=" + *v : k);
        namespace child = orvell_platform_linux::child;
        child::Command plan{
            .argv = {VELMAR_READER_PROGRAM}, .env = child::environment_with(changes), .out = child::Stream::Null};
        plan.time_limit = 120s;
        auto started = child::start(plan);
        if (!started) return "the reader would not start: " + started.error().text();
        const auto guard = std::chrono::steady_clock::now() + 90s;
        while (started->error_output().find("velmar-reader: this open ") == std::string::npos &&
               std::chrono::steady_clock::now() < guard) {
            std::vector<pollfd> fds;
            for (const auto& d : started->descriptors()) fds.push_back({d.fd, d.events, 0});
            if (fds.empty()) break;
            (void)::poll(fds.data(), fds.size(), 100);
            if (auto ended = started->pump())
                return "the reader ended first, " + ended->describe() + ":\n" + ended->err;
        }
        ::kill(started->pid(), SIGTERM);
        return started->wait().err;
    };
    const std::string first = open_once();
    EXPECT_NE(first.find("velmar-reader: this open parsed " + book.string() +
                         ", and its cache entry is written, so the next open of it is a warm one"),
              std::string::npos)
        << first;
    // The line comes with the file: the cache holds one for the book, and
    // none for a book under the size floor, whose open says it keeps none.
    static const std::regex cache_dir("velmar-reader: the document cache is (.*) with a ");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first, m, cache_dir)) << first;
    const fs::path dir = m[1].str();
    const auto cached_for = [&](const fs::path& b) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with(b.filename().string() + ".")) out.push_back(e.path());
        return out;
    };
    EXPECT_EQ(cached_for(book).size(), 1u);
    const std::string small_open = open_once(small);
    EXPECT_EQ(small_open.find("its cache entry is written"), std::string::npos) << small_open;
    EXPECT_NE(small_open.find("velmar-reader: this open parsed " + small.string() +
                              ", and the engine keeps no cache entry for it, so the next open of it parses it again"),
              std::string::npos)
        << small_open;
    EXPECT_TRUE(cached_for(small).empty());
    const std::string second = open_once();
    EXPECT_NE(second.find("velmar-reader: this open read " + book.string() +
                          " back out of the engine's cache rather than parsing it"),
              std::string::npos)
        << second;
}

// Books made to be too much open in the reading mode and show their first
// page: markup 10,000 levels deep (MuPDF's layout on the reader's book
// thread ran past its stack from some 8,000), a cover that says it is
// 60,000 pixels a side, a FictionBook of 200 MB of base64.
TEST_F(ReadingEndToEnd, OutsizedBooksOpenAndShowTheirFirstPage) {
    const std::string small = outsized::small_picture(w.dir / "small.jpg", 600, 800);
    const std::string huge = outsized::saying_huge(outsized::small_picture(w.dir / "tiny.jpg", 16, 16));
    if (small.empty() || huge.empty()) GTEST_SKIP() << "Pillow is needed";
    const fs::path deep_epub = w.dir / "deep.epub", deep_fb2 = w.dir / "deep.fb2", huge_cover = w.dir / "huge.epub",
                   big_fb2 = w.dir / "big.fb2", usual_fb2 = w.dir / "usual.fb2";
    outsized::write_epub(deep_epub, {outsized::nested("<div>", "</div>", 10000, "<p>Deepest words.</p>")}, {}, false);
    std::ofstream(deep_fb2) << outsized::kFb2Head << "<lang>en</lang></title-info></description><body>"
                            << outsized::nested("<section>", "</section>", 10000, "<p>Deepest words.</p>")
                            << "</body></FictionBook>";
    outsized::write_epub(huge_cover, {"<p><img src=\"cover.jpg\" alt=\"\"/></p>", "<p>Words after it.</p>"},
                         {{"cover.jpg", huge}}, true);
    outsized::write_fb2(big_fb2, small + std::string(std::size_t(150) << 20, '\0'), small);
    outsized::write_fb2(usual_fb2, small, small);
    struct Case {
        fs::path book;
        std::string line;  // what the log says of it
    } cases[] = {
        {deep_epub,
         "crengine: c0.xhtml nests its markup 10003 levels deep; past 256 levels its 9747 deeper elements "
         "are laid out as plain content of the level above"},
        {deep_fb2, "crengine: " + deep_fb2.string() +
                       " nests its markup 10003 levels deep; past 256 levels its 9747 deeper elements are laid out "
                       "as plain content of the level above"},
        {huge_cover,
         "crengine: a picture of this page is left out: the picture is 60000 by 60000 pixels, more than "
         "the 20000000 this reader decodes"},
        {big_fb2, "crengine: " + big_fb2.string() + ": the picture \"cover.jpg\" is " +
                      std::to_string((small.size() + (std::size_t(150) << 20) + 2) / 3 * 4) +
                      " bytes of base64, more than the 22369624 this reader decodes, so it is left out"},
        {usual_fb2, "velmar-reader: " + usual_fb2.string() + " laid out to "},
    };
    // The FictionBooks' peaks once they are laid out whole (VmHWM, kB).
    std::map<fs::path, long> peaks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book.string());
        auto env = w.env();
        env["ORVELL_DISPLAY_SOCKET"] = owner->socket_path().string();
        env["VELMAR_OPEN"] = c.book.string();
        env["VELMAR_START_PARKED"] = std::nullopt;
        std::vector<std::string> changes;
        for (const auto& [k, v] : env) changes.push_back(v ? k + "=" + *v : k);
        namespace child = orvell_platform_linux::child;
        child::Command plan{
            .argv = {VELMAR_READER_PROGRAM}, .env = child::environment_with(changes), .out = child::Stream::Null};
        plan.time_limit = 120s;
        const std::size_t shown_before = owner->update_count();
        auto started = child::start(plan);
        ASSERT_TRUE(started) << started.error().text();
        // The first page on the glass, the reader still running.
        std::optional<child::Outcome> ended;
        const auto guard = std::chrono::steady_clock::now() + 90s;
        while (!ended && owner->update_count() == shown_before && std::chrono::steady_clock::now() < guard) {
            std::vector<pollfd> fds;
            for (const auto& d : started->descriptors()) fds.push_back({d.fd, d.events, 0});
            (void)::poll(fds.data(), fds.size(), 100);
            ended = started->pump();
        }
        ASSERT_FALSE(ended) << "the reader ended first, " << ended->describe() << ":\n" << ended->err;
        ASSERT_GT(owner->update_count(), shown_before) << started->error_output();
        if (c.book.extension() == ".fb2") {
            // The whole book counted after the first frame, then its peak.
            const std::string counted = "velmar-reader: " + c.book.string() + " laid out to ";
            while (!ended && started->error_output().find(counted) == std::string::npos &&
                   std::chrono::steady_clock::now() < guard) {
                std::vector<pollfd> fds;
                for (const auto& d : started->descriptors()) fds.push_back({d.fd, d.events, 0});
                (void)::poll(fds.data(), fds.size(), 100);
                ended = started->pump();
            }
            ASSERT_FALSE(ended) << "the reader ended first, " << ended->describe() << ":\n" << ended->err;
            std::ifstream status("/proc/" + std::to_string(started->pid()) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.starts_with("VmHWM:")) peaks[c.book] = std::stol(line.substr(6));
        }
        ::kill(started->pid(), SIGTERM);
        const child::Outcome end = started->wait();
        EXPECT_EQ(end.status, 0) << end.describe() << "\n" << end.err;
        EXPECT_NE(end.err.find(c.line), std::string::npos) << end.err;
    }
    // 200 MB of base64 costs at most 64 MB more than a small cover.
    RecordProperty("usual_fb2_peak_kb", std::to_string(peaks[usual_fb2]));
    RecordProperty("big_fb2_peak_kb", std::to_string(peaks[big_fb2]));
    ASSERT_GT(peaks[usual_fb2], 0);
    EXPECT_LE(peaks[big_fb2], peaks[usual_fb2] + 64 * 1024)
        << "kB at the peak, against " << peaks[usual_fb2] << " for the usual book";
}

// A stop while the display owner has not answered yet (a busy session, a
// slow device): the wait for the owner is cut short by the stop, and the
// reader ends as a stopped program, status 0, not as one whose panel failed.
TEST_F(ReadingEndToEnd, AStopWhileTheOwnerHasNotAnsweredEndsWithZero) {
    const fs::path book = w.dir / "book.epub";
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "small.epub", book);
    // An owner that takes the connection and never says a word.
    const fs::path silent = w.dir / "silent.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    ASSERT_LT(silent.string().size(), sizeof at.sun_path);
    std::snprintf(at.sun_path, sizeof at.sun_path, "%s", silent.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    auto env = w.env();
    env["ORVELL_DISPLAY_SOCKET"] = silent.string();
    env["VELMAR_OPEN"] = book.string();
    env["VELMAR_START_PARKED"] = std::nullopt;
    std::vector<std::string> changes;
    for (const auto& [k, v] : env) changes.push_back(v ? k + "=" + *v : k);
    namespace child = orvell_platform_linux::child;
    child::Command plan{
        .argv = {VELMAR_READER_PROGRAM}, .env = child::environment_with(changes), .out = child::Stream::Null};
    plan.time_limit = 120s;
    auto started = child::start(plan);
    ASSERT_TRUE(started) << started.error().text();
    // The reader has asked the owner and waits for its answer.
    int asked = -1;
    char hello[16];
    const auto guard = std::chrono::steady_clock::now() + orvell_testing::kGuard;
    while (std::chrono::steady_clock::now() < guard) {
        std::vector<pollfd> fds;
        for (const auto& d : started->descriptors()) fds.push_back({d.fd, d.events, 0});
        fds.push_back({asked < 0 ? listener : asked, POLLIN, 0});
        (void)::poll(fds.data(), fds.size(), 100);
        if (auto ended = started->pump())
            FAIL() << "the reader ended first, " << ended->describe() << ":\n" << ended->err;
        if (!(fds.back().revents & POLLIN)) continue;
        if (asked < 0) {
            asked = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            ASSERT_GE(asked, 0);
        } else if (::recv(asked, hello, sizeof hello, MSG_PEEK) > 0) {
            break;
        }
    }
    ASSERT_GE(asked, 0) << "the reader never came to the owner:\n" << started->error_output();
    ASSERT_EQ(::kill(started->pid(), SIGTERM), 0);
    const child::Outcome end = started->wait();
    ::close(asked);
    ::close(listener);
    EXPECT_EQ(end.status, 0) << end.describe() << ":\n" << end.err;
    EXPECT_NE(end.err.find("velmar-reader: asked to stop before the panel was open"), std::string::npos) << end.err;
}

// Started with every signal blocked (as a parent may leave them across the
// exec, and as the testbeds' preload can leave this thread when it races
// with the book's thread, which blocks all): the stop still ends the book.
TEST_F(ReadingEndToEnd, AStopIsAnsweredWhateverSignalsTheStartLeftBlocked) {
    const fs::path log = w.dir / "reader.log", book = w.dir / "book.epub";
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "small.epub", book);
    auto env = w.env();
    env["ORVELL_DISPLAY_SOCKET"] = owner->socket_path().string();
    env["VELMAR_OPEN"] = book.string();
    env["VELMAR_START_PARKED"] = std::nullopt;
    // The session's runner opens every signal in its child, so this start
    // is made by hand; everything the child needs is made before the fork.
    std::vector<std::string> changes;
    for (const auto& [k, v] : env) changes.push_back(v ? k + "=" + *v : k);
    std::vector<std::string> entries = orvell_platform_linux::child::environment_with(changes);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(VELMAR_READER_PROGRAM), nullptr};
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    sigset_t all;
    sigfillset(&all);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(err, STDERR_FILENO);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        ::execve(VELMAR_READER_PROGRAM, argv, envp.data());
        ::_exit(127);
    }
    ::close(err);
    ASSERT_TRUE(owner->wait_for_updates(1, 60s)) << slurp(log);
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    const auto guard = std::chrono::steady_clock::now() + 60s;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(20ms);
    if (ended != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the stop was held unseen:\n" << slurp(log);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The stop is taken where the start is (the first frame is the count's
    // step here) or in the loop: either way the reader says it was asked.
    EXPECT_NE(slurp(log).find("velmar-reader: asked to stop"), std::string::npos) << slurp(log);
}

// ---- the reading mode in this process --------------------------------
// Each test below starts its own reader by the reading mode's own start-up
// on a reMarkable 2 testbed, in this process, and drives its loop one turn
// at a time.

struct InProcess : reader_test::InProcessReader {
    InProcess()
        : InProcessReader([](InProcessReader& p, Env& env) {
              // A dictionary that knows the book's first words.
              write_dictionary(p.w.dir / "dict", "bookname=Test English\nlang=en\n",
                               {{"author", "a writer"},
                                {"book", "pages bound"},
                                {"hello", "a greeting"},
                                {"one", "a number"},
                                {"small", "little"},
                                {"test", "a trial"},
                                {"world", "the earth"}});
              env["VELMAR_READER_DICT"] = (p.w.dir / "dict").string();
              env["VELMAR_READER_DICTS"] = (p.w.dir / "card-dict").string();
          }) {}

    static void write_dictionary(const fs::path& folder, const std::string& header,
                                 const std::vector<std::pair<std::string, std::string>>& entries) {
        fs::create_directories(folder);
        std::string dict, idx;
        for (const auto& [word, body] : entries) {
            idx += word;
            idx += '\0';
            for (std::uint32_t v : {static_cast<std::uint32_t>(dict.size()), static_cast<std::uint32_t>(body.size())})
                for (int i = 3; i >= 0; --i) idx += static_cast<char>((v >> (8 * i)) & 0xff);
            dict += body;
        }
        std::ofstream(folder / "d.ifo") << "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" << entries.size()
                                        << "\nidxfilesize=" << idx.size() << "\nsametypesequence=m\n"
                                        << header;
        std::ofstream(folder / "d.idx", std::ios::binary) << idx;
        std::ofstream(folder / "d.dict", std::ios::binary) << dict;
    }

    // Queues the actions and runs one turn of the loop.
    void turn(std::vector<velmar_reader::app::Act> acts) {
        for (auto& a : acts) (*r.queue)->push(std::move(a));
        (void)velmar_reader::app::one_turn(r, false);
    }
    // A point on the shown page over a word other than `besides`, and the
    // word, found through the engine.
    std::optional<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::string>> word_besides(
        const std::string& besides) {
        for (std::uint32_t y = 200; y < r.height; y += 8)
            for (std::uint32_t x = 0; x < r.width; x += 8)
                if (auto at = r.book->doc->word_at(x, y); at && *at && (*at)->text != besides)
                    return std::pair{std::pair{x + 4, y + 4}, (*at)->text};
        return std::nullopt;
    }
    // A finger held 800 ms on a word (not `besides`): the loop selects it
    // and looks it up. The word, or none.
    std::optional<std::string> hold_on_a_word(const std::string& besides = {}) {
        const auto at = word_besides(besides);
        if (!at) return std::nullopt;
        r.press.touched(true, at->first.first, at->first.second, std::chrono::steady_clock::now() - 900ms);
        (void)velmar_reader::app::one_turn(r, false);
        if (!r.view->selection) return std::nullopt;
        return at->second;
    }
    // Types the text on the on-screen keyboard, then its action key.
    void type(const std::string& text) {
        for (char c : text) {
            const auto caps = r.keyboard.caps();
            for (std::size_t i = 0; i < caps.size(); ++i)
                if (caps[i].text == std::string(1, c)) {
                    turn({{velmar_reader::app::Act::KeyTapped{static_cast<std::int32_t>(i)}}});
                    break;
                }
        }
        const auto caps = r.keyboard.caps();
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (caps[i].text == r.keyboard.label) {
                turn({{velmar_reader::app::Act::KeyTapped{static_cast<std::int32_t>(i)}}});
                break;
            }
    }
};

class ReadingInProcess : public reader_test::EachTestsReader<InProcess> {};

namespace {

// How many pixels differ between two pictures of the glass, over all of it
// or inside the boxes.
std::size_t pixels_changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

std::size_t pixels_changed_in(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                              std::uint32_t width, const std::vector<velmar_ui::geom::Rect>& boxes) {
    std::size_t n = 0;
    for (const auto& r : boxes)
        for (std::uint32_t y = r.y; y < r.y + r.height; ++y)
            for (std::uint32_t x = r.x; x < r.x + r.width; ++x) {
                const std::size_t i = std::size_t{y} * width + x;
                if (i < a.size() && i < b.size()) n += a[i] != b[i];
            }
    return n;
}

}  // namespace

#define REQUIRE_IN_PROCESS(world)                                                          \
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";               \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed"; \
    ASSERT_TRUE((world).ok) << "the reading mode did not start in this process"

// The sheets, a selection made into a highlight and a note, a search and a
// dictionary look-up, each from the actions the window queues, and each
// change on the panel: a sheet covers the page and leaves it as it was, a
// mark is drawn over its own words and no other mark's.
TEST_F(ReadingInProcess, SheetsMarksSearchAndLookUpThroughTheLoop) {
    using velmar_reader::app::Act;
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& v = *p.r.view;
    velmar_reader::app::turn_page(p.r, false);
    ASSERT_EQ(v.place.page, 2u);

    const std::uint32_t width = p.owner->panel().width();
    const std::size_t glass = std::size_t{width} * p.owner->panel().height();
    std::size_t shown = p.owner->updates().size();
    const auto page = p.owner->grey();
    p.turn({{Act::OpenSheet{1}}});
    EXPECT_EQ(v.sheet, 1);
    EXPECT_GT(p.owner->updates().size(), shown) << "the contents sheet did not reach the panel";
    EXPECT_GT(pixels_changed(page, p.owner->grey()), glass / 20) << "the contents sheet is not on the glass";
    p.turn({{Act::SheetClosed{}}});
    EXPECT_EQ(v.sheet, 0);
    EXPECT_EQ(pixels_changed(page, p.owner->grey()), 0u) << "the closed sheet did not give the page back whole";

    // A held finger selects the word and looks it up in the dictionary.
    const auto first = p.hold_on_a_word();
    ASSERT_TRUE(first);
    ASSERT_TRUE(v.dict_card.has_value());
    ASSERT_FALSE(v.dict_card->entries.empty());
    EXPECT_EQ(v.dict_card->entries[0].name, "Test English");
    EXPECT_EQ(v.popup, 3);
    shown = p.owner->updates().size();
    p.turn({{Act::PopupPicked{0}}});  // Highlight
    EXPECT_GT(p.owner->updates().size(), shown);
    auto stored = orvell_records::store::load_notes(p.book.string());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].passage, *first);
    // The highlight is on the glass over its words.
    ASSERT_EQ(v.page_marks.size(), 1u);
    const auto highlight = v.page_marks[0].boxes;
    ASSERT_FALSE(highlight.empty());
    const auto marked = p.owner->grey();
    EXPECT_GT(pixels_changed_in(page, marked, width, highlight), 0u) << "the highlight is not drawn over its words";

    // A note on another word, typed on the on-screen keyboard.
    const auto second = p.hold_on_a_word(*first);
    ASSERT_TRUE(second);
    p.turn({{Act::DictClosed{}}, {Act::PopupPicked{1}}});  // Add note
    ASSERT_NE(v.note_editor.mode, velmar_reader::select::Editor::Closed);
    p.type("hi");
    stored = orvell_records::store::load_notes(p.book.string());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].passage, *second);
    EXPECT_EQ(stored[1].note, "hi");
    // The note's mark is drawn over its own words; the highlight's stay as
    // they were.
    ASSERT_EQ(v.page_marks.size(), 2u);
    const auto noted = p.owner->grey();
    const auto& note_boxes = v.page_marks[0].boxes == highlight ? v.page_marks[1].boxes : v.page_marks[0].boxes;
    EXPECT_GT(pixels_changed_in(marked, noted, width, note_boxes), 0u) << "the note's mark is not drawn";
    EXPECT_EQ(pixels_changed_in(marked, noted, width, highlight), 0u) << "the note changed the highlight";

    // The search sheet: typed, Go, then run a slice a turn.
    p.turn({{Act::OpenSheet{3}}});
    ASSERT_EQ(v.sheet, 3);
    p.type("hello");
    for (int i = 0; i < 50 && v.searching; ++i) (void)velmar_reader::app::one_turn(p.r, false);
    EXPECT_FALSE(v.searching);
    EXPECT_FALSE(v.matches.empty());
    EXPECT_GT(pixels_changed(noted, p.owner->grey()), glass / 20) << "the search sheet is not on the glass";
    p.turn({{Act::SheetClosed{}}});
    EXPECT_EQ(pixels_changed(noted, p.owner->grey()), 0u) << "the closed search did not give the marked page back";
}

// The book's details, and the name Home keeps for it, as the reader gives
// them: calibre's title and authors where calibre sent the book (its
// metadata changed in calibre since the file was written), the book's own
// for a book copied by hand (nothing kept for it, or a record of the file
// calibre sent before it was replaced).
TEST(ReadingCalibreSent, TheDetailsNameTheBookAsCalibreSentIt) {
    struct Case {
        const char* what;
        std::int64_t size_change;  // of the record's size from the file's
        bool kept;
        std::string title, author;
    };
    const Case cases[] = {
        {"sent by calibre", 0, true, "Renamed Harbour Chronicle", "Quentin Marlowe & Ana Ferro"},
        {"copied by hand", 0, false, "Small Book", "Test Author"},
        {"replaced by hand since", 1, true, "Small Book", "Test Author"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_test::InProcessReader p([&](reader_test::InProcessReader& r, reader_test::InProcessReader::Env&) {
            if (!c.kept) return;
            const auto size = fs::file_size(fs::path(ORVELL_TESTDATA) / "books/small.epub");
            calibre_kept::put(r.w.dir.path, {{"book.epub",
                                              static_cast<std::uint64_t>(size + c.size_change),
                                              "Renamed Harbour Chronicle",
                                              {"Quentin Marlowe", "Ana Ferro"},
                                              "",
                                              std::nullopt,
                                              ""}});
        });
        REQUIRE_IN_PROCESS(p);
        (*p.r.queue)->push({velmar_reader::app::Act::MorePicked{0}});  // "Book details"
        (void)velmar_reader::app::one_turn(p.r, false);
        ASSERT_TRUE(p.r.view->details_open());
        EXPECT_EQ(p.r.window->get_details_title().toStdString(), c.title);
        EXPECT_EQ(p.r.window->get_details_author().toStdString(), c.author);
        // The facts the sleep face and Home's record are drawn from, written
        // after the first frame.
        const std::string face = orvell_testing::slurp(p.r.data_dir / "face.conf");
        EXPECT_NE(face.find("title=" + c.title + "\n"), std::string::npos) << face;
        EXPECT_NE(face.find("author=" + c.author + "\n"), std::string::npos) << face;
    }
}

// The device turned on its side: the orientation file's new word turns the
// panel, the page is laid out for the new shape and drawn.
TEST_F(ReadingInProcess, TheOrientationFileTurnsThePanel) {
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    ASSERT_EQ(p.r.width, 1404u);
    const std::size_t shown = p.owner->updates().size();
    std::ofstream(p.w.dir / "orientation") << "landscape-buttons-down\n";
    (void)velmar_reader::app::one_turn(p.r, false);
    EXPECT_EQ(p.r.width, 1872u);
    EXPECT_EQ(p.r.height, 1404u);
    EXPECT_GT(p.owner->updates().size(), shown);
    const auto first = fs::last_write_time(p.w.dir / "orientation");
    std::ofstream(p.w.dir / "orientation") << "portrait-right\n";
    // A modification time of its own, however fast the second write came.
    fs::last_write_time(p.w.dir / "orientation", first + 1s);
    (void)velmar_reader::app::one_turn(p.r, false);
    EXPECT_EQ(p.r.width, 1404u);

    // A writer that writes in place empties the file first, and the word
    // can follow within one tick of the file clock: a turn that read the
    // emptied file does not hide the word.
    std::ofstream(p.w.dir / "orientation", std::ios::trunc).close();
    fs::last_write_time(p.w.dir / "orientation", first + 2s);
    (void)velmar_reader::app::one_turn(p.r, false);
    EXPECT_EQ(p.r.width, 1404u);
    std::ofstream(p.w.dir / "orientation") << "landscape-buttons-down\n";
    fs::last_write_time(p.w.dir / "orientation", first + 2s);
    (void)velmar_reader::app::one_turn(p.r, false);
    EXPECT_EQ(p.r.width, 1872u);
}

// The Aa panel's steps lay the book out again: a nudge at once, a drag
// once the finger stops; both are stored for the book.
TEST_F(ReadingInProcess, TypeStepsLayTheBookOutAgain) {
    using velmar_reader::app::Act;
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    while (r.view->place.page < 2) velmar_reader::app::turn_page(r, false);  // a page of text
    const auto text = p.owner->grey();
    const std::uint32_t step =
        r.view->typography.shown_step(r.view->typography_defaults, orvell_records::typography::Control::Size);
    p.turn({{Act::PanelNudged{"font-size", 6}}});
    const auto bigger = p.owner->grey();
    EXPECT_NE(bigger, text) << "a bigger font changed nothing on the glass";
    const auto stored = orvell_records::store::load_typography(p.book.string());
    ASSERT_TRUE(stored.size.has_value());
    EXPECT_EQ(*stored.size, step + 6);

    // A drag only marks the relayout due; the next action of another kind
    // does it.
    p.turn({{Act::PanelDragged{"font-size", 0}}});
    EXPECT_TRUE(r.retypeset_due.has_value());
    EXPECT_EQ(p.owner->grey(), bigger) << "the drag laid the book out before the finger stopped";
    p.turn({{Act::PanelDismissed{}}});
    EXPECT_FALSE(r.retypeset_due.has_value());
    EXPECT_NE(p.owner->grey(), bigger);
    EXPECT_EQ(orvell_records::store::load_typography(p.book.string()).size.value_or(99), 0u);
}

// A reader on a book of some hundred pages.
struct LongInProcess : reader_test::InProcessReader {
    LongInProcess()
        : InProcessReader([](InProcessReader& p, Env&) { p.source = reader_test::long_book(p.w.dir.path, 8); }) {}
};
class LongReadingInProcess : public reader_test::EachTestsReader<LongInProcess> {};

// The first words of the page shown, as the engine has them.
std::string first_words(crengine::document::Document& doc) {
    const auto at = doc.position();
    const auto end = doc.end_position();
    if (!at || !end) return {};
    const auto text = doc.range_text(*at, *end);
    return text ? text->substr(0, 80) : std::string();
}

// The place read stays put over any number of relayouts until the next
// move: from page 40, two font steps up and two back, a margins step and
// back, and a turn of the panel and back show page 40 again, beginning
// with the same words, where each relayout going to the start of the page
// before it crept back. A turn then moves on from there.
TEST_F(LongReadingInProcess, RelayoutsUpAndBackComeBackToThePageRead) {
    using velmar_reader::app::Act;
    LongInProcess& p = world();
    if (p.source.empty()) {
        GTEST_SKIP() << "python3 makes the book";
    }
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& doc = *r.book->doc;
    ASSERT_GT(r.book->pages, 60u);
    for (std::uint32_t page = 1; page < 40; ++page) velmar_reader::app::turn_page(r, false);
    ASSERT_EQ(r.view->place.page, 40u);
    const std::string words = first_words(doc);
    ASSERT_FALSE(words.empty());
    const std::uint32_t pages = r.book->pages;

    const auto turn = [&](Act a) {
        (*r.queue)->push(std::move(a));
        (void)velmar_reader::app::one_turn(r, false);
    };
    struct Step {
        const char* control;
        std::int32_t by;
    };
    for (const Step s : {Step{"font-size", 1}, Step{"font-size", 1}, Step{"font-size", -1}, Step{"font-size", -1},
                         Step{"margins", 1}, Step{"margins", -1}}) {
        SCOPED_TRACE(std::string(s.control) + " " + std::to_string(s.by));
        turn({Act::PanelNudged{s.control, s.by}});
        ASSERT_TRUE(p.settle());
        // Each step lays the book out anew (its page count moves with the
        // size), on the page that holds the place read.
        const bool back_where_it_began = r.book->pages == pages;
        if (!back_where_it_began) {
            EXPECT_NE(first_words(doc), words);
        } else {
            EXPECT_EQ(r.view->place.page, 40u);
            EXPECT_EQ(first_words(doc), words);
        }
    }
    EXPECT_EQ(r.book->pages, pages);
    EXPECT_EQ(r.view->place.page, 40u);
    EXPECT_EQ(first_words(doc), words);

    // The panel turned on its side and back.
    const auto upright = r.fb->rotation();
    velmar_reader::app::turn_panel_to(r, velmar_reader::app::wanted_rotation(2, upright).first, std::nullopt);
    ASSERT_NE(r.width, 1404u);
    ASSERT_TRUE(p.settle());
    velmar_reader::app::turn_panel_to(r, upright, std::nullopt);
    ASSERT_EQ(r.width, 1404u);
    ASSERT_TRUE(p.settle());
    EXPECT_EQ(r.view->place.page, 40u);
    EXPECT_EQ(first_words(doc), words);

    // The next turn is a move: page 41, and a size step from there keeps
    // page 41's place.
    velmar_reader::app::turn_page(r, false);
    ASSERT_EQ(r.view->place.page, 41u);
    const std::string next = first_words(doc);
    turn({Act::PanelNudged{"font-size", 1}});
    ASSERT_TRUE(p.settle());
    turn({Act::PanelNudged{"font-size", -1}});
    ASSERT_TRUE(p.settle());
    EXPECT_EQ(r.view->place.page, 41u);
    EXPECT_EQ(first_words(doc), next);
}

// A reader on a book of sixty parts: its count and its contents take some
// of the loop's steps at the reMarkable 2's page.
struct LongerInProcess : reader_test::InProcessReader {
    LongerInProcess()
        : InProcessReader([](InProcessReader& p, Env&) { p.source = reader_test::long_book(p.w.dir.path, 60); }) {}
};
class LongerReadingInProcess : public reader_test::EachTestsReader<LongerInProcess> {};

// The line of `lines` that starts so (empty when none does), and where.
std::string line_of(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& l : lines)
        if (l.starts_with("velmar-reader: " + start)) return l;
    return {};
}
std::size_t index_of(const std::vector<std::string>& lines, const std::string& start) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with("velmar-reader: " + start)) return i;
    return lines.size();
}

// A type size step lays out the chapter holding the place read and draws
// its page in the turn it comes in; the rest of the book is counted and the
// contents placed again between the loop's turns. Meanwhile a turn inside
// the chapter is served, the bands name the book, the way back after a
// jump is kept as its place, and a jump to a place the count has not come
// to waits, the header saying where it is going, and is taken the moment
// the count comes there. Once whole, the lists are the new layout's, the
// way back and the matches on their new pages, and the retypeset says its
// three lines. The turn of the step takes no step of the count: a key that
// came meanwhile is read first. A second step, and a jump a turn gives up.
TEST_F(LongerReadingInProcess, ARelayoutShowsItsPageAtOnceAndTheRestIsPlacedBetweenTheTurns) {
    using orvell_testing::said;
    using velmar_reader::app::Act;
    LongerInProcess& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& v = *r.view;
    auto& doc = *r.book->doc;
    const auto turn = [&](Act a) {
        (*r.queue)->push(std::move(a));
        (void)velmar_reader::app::one_turn(r, false);
    };
    ASSERT_GT(r.book->pages, 200u);
    velmar_reader::app::jump_to_page(r, 30, 2);
    ASSERT_EQ(v.place.page, 30u);
    ASSERT_EQ(v.back_page, 2u);
    ASSERT_TRUE(doc.go_to_page(2));
    const auto back_place = doc.position().value();
    ASSERT_TRUE(doc.go_to_page(30));
    const auto place = doc.position().value();
    // The contents list each part by its file ("c19" is the 20th).
    ASSERT_FALSE(v.place.chapter.empty());
    const std::string far = "/body/DocFragment[20].0";
    v.matches.push_back({far, "", "amber"});

    auto lines = said([&] { turn(Act{Act::PanelNudged{"font-size", 2}}); });
    const std::string shown = line_of(lines, "the page holding the place read is laid out again at ");
    EXPECT_NE(shown.find(" of its chapter on the glass in "), std::string::npos) << shown;
    EXPECT_EQ(line_of(lines, "laid out again at "), "") << "the relayout's last line came with its first page";
    ASSERT_TRUE(r.counting);
    ASSERT_TRUE(r.relaying);
    EXPECT_EQ(r.count_steps, 0u) << "the turn that laid the page out took a step of the count too, before a key";
    EXPECT_FALSE(doc.laid_out()->whole);
    EXPECT_EQ(doc.laid_out_page_of(place).value(), doc.laid_out()->page) << "the page shown holds the place read";
    EXPECT_FALSE(v.back_page) << "a page number of the old layout";
    ASSERT_TRUE(r.back_place);
    EXPECT_EQ(r.back_place->as_str(), back_place.as_str());
    EXPECT_EQ(v.place.chapter, "") << "the bands name the book until the contents are placed again";

    // A long press on a word of the page: selected at once, nothing more
    // counted for it.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> on_word;
    for (std::uint32_t y = 300; y < r.height && !on_word; y += 16)
        for (std::uint32_t x = 100; x < r.width && !on_word; x += 16)
            if (auto w = doc.word_at(x, y); w && *w) on_word = std::pair{x, y};
    ASSERT_TRUE(on_word);
    const std::uint32_t counted_before_press = doc.laid_out()->counted;
    EXPECT_TRUE(velmar_reader::app::press_and_hold(doc, v, r.shelf, on_word->first, on_word->second));
    EXPECT_TRUE(v.selection);
    EXPECT_FALSE(doc.laid_out()->whole) << "the press counted the rest of the book";
    EXPECT_EQ(doc.laid_out()->counted, counted_before_press);
    velmar_reader::app::clear_selection(v);

    // A turn inside the chapter.
    const auto before = doc.laid_out().value();
    ASSERT_LT(before.page, before.pages);
    velmar_reader::app::turn_page(r, false);
    EXPECT_EQ(doc.laid_out()->page, before.page + 1);
    EXPECT_TRUE(r.counting);

    // A jump to a place the count has not come to waits for it.
    lines = said([&] { velmar_reader::app::jump_to_place(r, far); });
    EXPECT_NE(line_of(lines, "the jump to that place waits for the count to come to it"), "");
    ASSERT_TRUE(r.jump);
    ASSERT_TRUE(v.coming);
    velmar_reader::app::update_where(v, doc, r.chapters);
    EXPECT_EQ(v.place.chapter, "Going to that place\u2026");

    lines = said([&] { ASSERT_TRUE(p.settle()); });
    const std::size_t came = index_of(lines, "the count has come to the jump's target, ");
    const std::size_t went = index_of(lines, "went to page ");
    const std::size_t counted = index_of(lines, "the book is laid out again to ");
    ASSERT_LT(came, lines.size()) << ::testing::PrintToString(lines);
    EXPECT_GT(went, came);
    EXPECT_LT(came, counted) << "the jump waited for the whole book";
    EXPECT_NE(line_of(lines, "reflow storage: "), "");
    EXPECT_NE(line_of(lines, "reflow stages: position="), "");
    const std::string last = line_of(lines, "laid out again at ");
    ASSERT_NE(last, "");
    const auto pages = doc.page_count().value();
    EXPECT_EQ(r.book->pages, pages);
    EXPECT_NE(last.find(", page " + std::to_string(v.place.page) + " of " + std::to_string(pages) + ", "),
              std::string::npos)
        << last;
    EXPECT_FALSE(r.jump);
    EXPECT_FALSE(v.coming);
    const auto toc = doc.toc().value();
    ASSERT_GE(toc.size(), 20u);
    EXPECT_EQ(v.place.chapter, toc[19].title);
    EXPECT_EQ(doc.position_page(crengine::document::Position(far)).value(), v.place.page);
    ASSERT_TRUE(v.back_page);
    EXPECT_EQ(*v.back_page, doc.position_page(back_place).value());
    EXPECT_FALSE(r.back_place);
    EXPECT_EQ(v.matches.back().chapter, toc[19].title);
    ASSERT_EQ(v.toc.size(), toc.size());
    for (std::size_t i = 0; i < toc.size(); ++i) EXPECT_EQ(v.toc[i].page, toc[i].page);

    // A margins step (a layout the engine has no cache of), a jump asked
    // there, and a turn that gives it up.
    turn(Act{Act::PanelNudged{"margins", 1}});
    ASSERT_TRUE(r.counting);
    // A turn past the part laid out (the chapter shown, or the piece of it
    // a long chapter is laid out in) goes on into the next part at once,
    // the count going on.
    const auto part = doc.laid_out().value();
    ASSERT_TRUE(doc.go_to_laid_out_page(part.pages));
    const std::uint32_t counted_then = doc.laid_out()->counted;
    velmar_reader::app::turn_page(r, false);
    EXPECT_TRUE(r.counting) << "the turn counted the rest of the book first";
    EXPECT_EQ(doc.laid_out()->page, 1u);
    EXPECT_EQ(doc.laid_out()->counted, counted_then);
    const auto next_part = doc.position().value();
    velmar_reader::app::jump_to_place(r, "/body/DocFragment[58].0");
    ASSERT_TRUE(r.jump);
    lines = said([&] { velmar_reader::app::turn_page(r, false); });
    EXPECT_EQ(line_of(lines, "the jump to that place is given up: a turn came before the count came to it."),
              "velmar-reader: the jump to that place is given up: a turn came before the count came to it.");
    EXPECT_FALSE(r.jump);
    ASSERT_TRUE(p.settle());
    EXPECT_EQ(v.place.page, doc.position_page(next_part).value() + 1) << "the turns went on into the next part";
}

// The small book, begun while its contents are read.
struct EndingInProcess : reader_test::InProcessReader {
    EndingInProcess() : InProcessReader({}, true) {}
};
class EndingReadingInProcess : public reader_test::EachTestsReader<EndingInProcess> {};

// Once the contents are read the start's end (the cache entry, the sleep
// faces, progress sync) goes a part a turn of the loop, after what the turn
// was asked: a tap on the page in the first of them turns the page before
// the cache entry is written, and the rest follow in their own turns.
TEST_F(EndingReadingInProcess, TheStartsEndGoesAPartATurnAfterTheTurnsOwnWork) {
    using orvell_testing::said;
    using velmar_reader::app::Act;
    EndingInProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    while (r.learning) ASSERT_FALSE(velmar_reader::app::learn_more(r, velmar_reader::book::kCountStepMs));
    ASSERT_TRUE(r.ending);
    EXPECT_EQ(*r.ending, 0u);
    EXPECT_FALSE(r.sync);
    const std::uint32_t x = r.width * 5 / 6, y = r.height / 2, turns = r.turns;
    (*r.queue)->push(Act{Act::PageTapped{x, y, x, y}});
    auto lines = said([&] { (void)velmar_reader::app::one_turn(r, false); });
    EXPECT_EQ(r.turns, turns + 1);
    const std::size_t turned = index_of(lines, "page 2, turn ");
    EXPECT_LT(turned, lines.size()) << ::testing::PrintToString(lines);
    // The cache entry goes a count step's time a turn (this small book's in
    // one, or a few on a slow machine), after the tap's turn; the next part
    // only in a turn of its own.
    std::uint32_t cache_turns = 1;
    while (index_of(lines, "this open parsed ") == lines.size() && cache_turns < 1000) {
        EXPECT_EQ(line_of(lines, "Home's record for this book is "), "") << "a part before the cache entry's end";
        lines = said([&] { (void)velmar_reader::app::one_turn(r, false); });
        ++cache_turns;
    }
    const std::size_t cached = index_of(lines, "this open parsed ");
    ASSERT_LT(cached, lines.size()) << ::testing::PrintToString(lines);
    if (cache_turns == 1) {
        EXPECT_LT(turned, cached) << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(line_of(lines, "Home's record for this book is "), "") << "two parts in one turn";
    ASSERT_TRUE(r.ending);
    EXPECT_EQ(*r.ending, 1u);
    // The sleep face and Home's record: their facts, each cover (this book
    // has one, and neither face is drawn yet), then the files, a turn each.
    std::vector<std::uint8_t> face_steps;
    for (int i = 0; i < 10 && !r.face_written; ++i) {
        lines = said([&] { (void)velmar_reader::app::one_turn(r, false); });
        ASSERT_TRUE(r.face_written || r.face_work) << ::testing::PrintToString(lines);
        face_steps.push_back(r.face_written ? 3 : r.face_work->next);
        EXPECT_EQ(line_of(lines, "Home's record for this book is ") != "", r.face_written)
            << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(face_steps, (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(r.ending_face_parts, 3u);
    lines = said([&] { ASSERT_TRUE(p.settle()); });
    EXPECT_NE(line_of(lines, "the start's end went in " + std::to_string(6 + cache_turns) +
                                 " part(s) between the loop's turns, the longest "),
              "");
    EXPECT_TRUE(r.sync);
    EXPECT_TRUE(r.ended);

    // What the parts wrote is what the face made whole writes.
    namespace face = orvell_records::face;
    const fs::path data = p.w.dir / "whole-data", state = p.w.dir / "whole-state";
    velmar_reader::app::write_face(*r.book->doc, r.book_path, *r.window, *r.view, data, state, false, false);
    ASSERT_TRUE(fs::exists(face::cover_path(state)));
    EXPECT_TRUE(same_bytes(face::cover_path(r.state_dir), face::cover_path(state)));
    EXPECT_TRUE(same_bytes(face::face_path(r.data_dir), face::face_path(data)));
    const std::string thumb = orvell_records::store::thumb_file_for_in(state, r.book_path).string();
    ASSERT_TRUE(fs::exists(thumb));
    EXPECT_TRUE(same_bytes(orvell_records::store::thumb_file_for_in(r.state_dir, r.book_path), thumb));
}

// A stop that comes while the sleep face is made a part a turn (its cover
// drawn, its files not yet written) leaves with the face whole, as the
// start's end would have made it: this book's record with its own cover,
// and the powered-off face drawn from them, never the last book's cover
// under this book's name.
TEST_F(EndingReadingInProcess, AStopMidwayThroughTheSleepFaceLeavesItWhole) {
    using orvell_testing::said;
    namespace app = velmar_reader::app;
    namespace face = orvell_records::face;
    namespace rf = orvell_records::readerface;
    EndingInProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    // The last book's face, on record before this start's end.
    rf::Facts last;
    last.path = "/mnt/onboard/last.epub";
    last.title = "The Last Book";
    last.digest = orvell_records::store::digest_of(last.path);
    ASSERT_EQ(rf::write(r.data_dir, r.state_dir, rf::Change::put(2, 2, {0, 80, 160, 255}), last),
              std::vector<std::string>{});
    const std::string last_cover = slurp(face::cover_path(r.state_dir));

    while (r.learning) ASSERT_FALSE(app::learn_more(r, velmar_reader::book::kCountStepMs));
    for (int i = 0; r.ending && !(r.face_work && r.face_work->next >= 1) && i < 1000; ++i)
        ASSERT_FALSE(app::one_turn(r, false));
    ASSERT_TRUE(r.face_work);
    ASSERT_FALSE(r.face_written);
    EXPECT_TRUE(slurp(face::cover_path(r.state_dir)) == last_cover) << "the files were written before their part";

    int status = -1;
    const auto lines = said([&] { status = app::leave(r, "velmar-reader: asked to stop, leaving."); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(face::Facts::parse(slurp(face::face_path(r.data_dir))).digest,
              orvell_records::store::digest_of(r.book_path));
    EXPECT_FALSE(slurp(face::cover_path(r.state_dir)) == last_cover)
        << "the last book's cover under this book's name: " << ::testing::PrintToString(lines);

    // The same as the face made whole, with the powered-off face drawn
    // from it.
    const fs::path data = p.w.dir / "whole-data", state = p.w.dir / "whole-state";
    app::write_face(*r.book->doc, r.book_path, *r.window, *r.view, data, state, false, false);
    app::prerender_off_face(data, state, "for the test", fs::path(velmar_ui::face::home_prefs),
                            fs::path(velmar_ui::face::sleep_pictures), [] { return false; });
    EXPECT_TRUE(same_bytes(face::cover_path(r.state_dir), face::cover_path(state)));
    EXPECT_TRUE(same_bytes(face::face_path(r.data_dir), face::face_path(data)));
    EXPECT_TRUE(same_bytes(orvell_records::store::thumb_file_for_in(r.state_dir, r.book_path),
                           orvell_records::store::thumb_file_for_in(state, r.book_path)));
    ASSERT_TRUE(fs::exists(velmar_ui::face::off_path(state)));
    EXPECT_TRUE(same_bytes(velmar_ui::face::off_path(r.state_dir), velmar_ui::face::off_path(state)));
}

// While the powered-off face is composed on its thread, the loop sleeps in
// its wait until the thread's end wakes it, rather than turning: held, the
// start's end waits for the thread on a descriptor not yet readable; let
// go, the loop's turn waits until the face is made, and the next ends the
// start, the face written before. A tap meanwhile is read in the turn it
// wakes. (The
// screen is kept at its rotation and the bands are away: no orientation
// look or clock ends the wait early.)
TEST_F(EndingReadingInProcess, TheLoopSleepsUntilThePoweredOffFaceIsMade) {
    using orvell_testing::said;
    namespace app = velmar_reader::app;
    EndingInProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    std::promise<void> entered_promise, release_promise;
    auto entered = entered_promise.get_future();
    std::shared_future<void> release = release_promise.get_future().share();
    app::hold_off_face_for_tests([&entered_promise, release] {
        entered_promise.set_value();
        release.wait();
    });
    struct Unhold {
        std::promise<void>& release;
        bool released = false;
        ~Unhold() {
            if (!released) release.set_value();
            app::hold_off_face_for_tests({});
        }
    } unhold{release_promise};
    r.view->rotate = 1;
    r.view->bars = false;
    const fs::path face = r.state_dir / "face-off.pgm";

    auto lines = said([&] {
        while (r.learning) ASSERT_FALSE(app::learn_more(r, velmar_reader::book::kCountStepMs));
        for (int i = 0; r.ending && !r.off_face && i < 1000; ++i) ASSERT_FALSE(app::one_turn(r, false));
    });
    ASSERT_TRUE(r.off_face) << ::testing::PrintToString(lines);
    entered.wait();
    ASSERT_TRUE(app::awaiting_off_face(r));
    const int ready = app::off_face_ready(r);
    ASSERT_GE(ready, 0);
    pollfd held{ready, POLLIN, 0};
    EXPECT_EQ(::poll(&held, 1, 0), 0) << "the descriptor says the face is made while it is held";
    EXPECT_FALSE(fs::exists(face));
    // Held, a turn without its wait still does the rest of its work and
    // leaves the start's end where it was.
    ASSERT_FALSE(app::one_turn(r, false));
    EXPECT_TRUE(app::awaiting_off_face(r));
    EXPECT_FALSE(r.ended);

    // A tap that comes meanwhile ends the loop's wait and is read at once:
    // its page turns while the face is still held. (Touches count from
    // now: the start's window for a finger left on the glass is not what
    // is looked at.)
    r.inhibit.until.reset();
    const fs::path tap = p.w.dir / "tap.events";
    const std::string make = "python3 '" + orvell_testbed::devices_dir() +
                             "/generate.py' --session-touches remarkable2 '" + tap.string() + "' " +
                             std::to_string(1264 * 5 / 6) + "," + std::to_string(1264 * r.height / 2 / r.width) +
                             "@0,0.1 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "python3 writes the tap: " << make;
    const std::uint32_t page = r.view->place.page;
    ASSERT_TRUE(p.tb.send("touch", tap.string())) << p.tb.error();
    // The finger's landing and its lift each end a wait; a turn more reads
    // the lift.
    for (int i = 0; r.view->place.page == page && i < 6; ++i) ASSERT_FALSE(app::one_turn(r, true));
    EXPECT_EQ(r.view->place.page, page + 1) << "the tap did not turn the page";
    EXPECT_TRUE(app::awaiting_off_face(r));
    EXPECT_FALSE(fs::exists(face));

    release_promise.set_value();
    unhold.released = true;
    // The turns with their waits until the face is made (the one that
    // ends the start would wait for input after it: it goes without).
    int turns = 0;
    const auto done = r.off_face_done;
    lines = said([&] {
        for (; !done->made.load() && turns < 100000; ++turns) ASSERT_FALSE(app::one_turn(r, true));
        ASSERT_FALSE(app::one_turn(r, false));
    });
    EXPECT_LE(turns, 2) << "the loop turned while the face was composed: " << turns;
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(fs::exists(face)) << ::testing::PrintToString(lines);
    const std::size_t made = index_of(lines, "face: after the first frame: ");
    const std::size_t ended = index_of(lines, "the start's end went in ");
    EXPECT_LT(made, lines.size()) << ::testing::PrintToString(lines);
    EXPECT_LT(made, ended) << ::testing::PrintToString(lines);
    EXPECT_FALSE(r.off_face_done) << "the face's thread was not settled";
}

// The rows of a page image that hold ink: the first and the last, and the
// text lines (runs of inked rows a few rows tall).
struct Ink {
    std::uint32_t first = 0, last = 0;
    int lines = 0;
};
Ink ink_of(const std::vector<std::uint8_t>& pixels, std::uint32_t width) {
    Ink ink;
    bool any = false;
    int run = 0;
    for (std::uint32_t y = 0; width > 0 && (std::size_t{y} + 1) * width <= pixels.size(); ++y) {
        const auto row = pixels.begin() + std::ptrdiff_t(std::size_t{y} * width);
        if (std::any_of(row, row + width, [](std::uint8_t g) { return g < 128; })) {
            if (!any) ink.first = y;
            any = true;
            ink.last = y;
            ++run;
        } else {
            ink.lines += run >= 4;
            run = 0;
        }
    }
    ink.lines += run >= 4;
    return ink;
}

// A band shown or put away moves the page box: the book is laid out again,
// in steps from the place read, in the new box. The header put away on the
// book's first page gives the page the header's band above it: the page's
// first line is drawn that much higher, more lines fit under it (none past
// the box's bottom), the page still begins the book, and the book has fewer
// pages.
TEST_F(LongReadingInProcess, AHeaderPutAwayLaysTheBookOutAgainInTheTallerBox) {
    using orvell_testing::said;
    using velmar_reader::app::Act;
    LongInProcess& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& doc = *r.book->doc;
    ASSERT_EQ(r.view->place.page, 1u);
    ASSERT_TRUE(velmar_reader::book::header_shown(r.book->conf));
    const auto box = [&](bool header) {
        const auto& t = r.book->resolved;
        return velmar_reader::book::margins_for(t.margin_offset, t.compact, r.width, r.height, header,
                                                velmar_reader::book::footer_shown(r.book->conf));
    };
    const std::uint32_t band = box(true).top - box(false).top;
    ASSERT_GT(band, 0u);
    const Ink was = ink_of(r.surface->pixels(), r.surface->width());
    ASSERT_GT(was.lines, 10) << "the first page is not a page of text";
    ASSERT_GE(was.first, box(true).top);
    const std::string held_was = first_words(doc);
    const std::uint32_t pages_was = r.view->place.pages;

    r.view->settings_open = true;
    r.view->settings_menu = orvell_records::settings::Row::Header;
    auto lines = said([&] {
        (*r.queue)->push(Act{Act::SettingsMenuPicked{3}});
        (void)velmar_reader::app::one_turn(r, false);
        ASSERT_TRUE(p.settle());
    });
    EXPECT_EQ(r.book->conf.header, velmar_ui::bands::Value::Off);
    const std::string moved = line_of(lines, "the band moved the page box: rows " + std::to_string(box(false).top) +
                                                 " to ");
    EXPECT_TRUE(moved.ends_with(", so the book is laid out again")) << ::testing::PrintToString(lines);
    EXPECT_NE(line_of(lines, "the page holding the place read is laid out again at "), "");

    const Ink now = ink_of(r.surface->pixels(), r.surface->width());
    EXPECT_EQ(now.first + band, was.first) << "the page's first line was not drawn the header's band higher";
    EXPECT_GT(now.lines, was.lines) << "no more lines on the page in the taller box";
    EXPECT_LT(now.last, r.height - box(false).bottom) << "the page runs past its box";
    EXPECT_EQ(r.view->place.page, 1u);
    EXPECT_EQ(first_words(doc), held_was);
    EXPECT_LT(r.view->place.pages, pages_was) << "the book has as many pages in the taller box";
}

// A book whose contents list thousands of sections in one chapter, begun
// with its count done and its contents not yet read; a bookmark of the
// book's start is on file from before.
constexpr int kSections = 10000;
struct LongContentsInProcess : reader_test::InProcessReader {
    LongContentsInProcess()
        : InProcessReader(
              [](InProcessReader& p, Env& env) {
                  p.source = reader_test::long_contents_book(p.w.dir.path, kSections);
                  orvell_records::notes::Annotation kept;
                  kept.kind = orvell_records::notes::Kind::Bookmark;
                  kept.start = kept.end = "/body/DocFragment[1].0";
                  kept.created = 1700000000;
                  kept.passage = "kept from before";
                  if (!orvell_records::store::save_notes_in(fs::path(env["VELMAR_DATA_DIR"].value_or("")),
                                                            p.book.string(), {kept}))
                      p.source.clear();
              },
              true) {}
};
class LongContentsReadingInProcess : public reader_test::EachTestsReader<LongContentsInProcess> {};

// The contents are read between the loop's turns, not in one step after
// the count: a turn and a bookmark made while they are read act at once,
// and the bookmark is saved beside the one on file, not over it. Once read,
// the contents are the engine's, entry for entry, the bands name the
// section of the page shown, and the new bookmark is placed on its page.
TEST_F(LongContentsReadingInProcess, ThousandsOfEntriesAreReadBetweenTheTurns) {
    using velmar_reader::app::Act;
    LongContentsInProcess& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& v = *r.view;
    ASSERT_FALSE(r.counting);
    ASSERT_TRUE(r.learning.has_value());
    EXPECT_TRUE(v.toc.empty());

    velmar_reader::app::turn_page(r, false);
    EXPECT_EQ(v.place.page, 2u);
    (*r.queue)->push(Act{Act::BookmarkToggled{}});
    (void)velmar_reader::app::one_turn(r, false);
    EXPECT_TRUE(r.learning.has_value()) << "the contents were read whole in the turn";
    auto stored = orvell_records::store::load_notes(p.book.string());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].passage, "kept from before");

    // The loop's own steps after that turn: 10,000 entries are more than
    // one step of the loop reads.
    std::uint32_t steps = 0;
    while (r.learning && steps < 100000) {
        ASSERT_FALSE(velmar_reader::app::learn_more(r, velmar_reader::book::kCountStepMs).has_value());
        ++steps;
    }
    ASSERT_FALSE(r.learning.has_value());
    EXPECT_GT(steps, 1u) << "the rest of the contents were read in one step";
    const auto toc = r.book->doc->toc();
    ASSERT_TRUE(toc) << toc.error().text();
    ASSERT_EQ(toc->size(), std::size_t(kSections));
    ASSERT_EQ(v.toc.size(), toc->size());
    for (std::size_t i = 0; i < toc->size(); ++i) {
        EXPECT_EQ(v.toc[i].title, (*toc)[i].title);
        EXPECT_EQ(v.toc[i].page, (*toc)[i].page);
    }
    EXPECT_EQ(v.place.page, 2u);
    EXPECT_EQ(v.place.chapter, velmar_reader::chapter::locate(r.chapters, 2, r.book->pages).title);
    EXPECT_TRUE(v.place.chapter.starts_with("Section ")) << v.place.chapter;
    ASSERT_EQ(v.annotations.size(), 2u);
    const auto made = std::find_if(v.annotations.begin(), v.annotations.end(),
                                   [](const auto& a) { return a.passage != "kept from before"; });
    ASSERT_NE(made, v.annotations.end());
    EXPECT_EQ(made->page, 2u);
}

// Typing changes the keyboard's caps and the field typed into: the window
// names both as the areas that change while typing (the keyboard's band,
// the note editor's box, the search field), so the update goes out in two
// tones, as the panel's fast direct update, and the keyboard's band leaves
// the field above it uncovered.
TEST_F(ReadingInProcess, TypingGoesOutInTwoTones) {
    using velmar_reader::app::Act;
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto tap = [&](const std::string& text) {
        const auto caps = r.keyboard.caps();
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (caps[i].text == text) {
                const std::size_t shown = p.owner->updates().size();
                p.turn({{Act::KeyTapped{static_cast<std::int32_t>(i)}}});
                return p.owner->updates().size() > shown ? std::optional(p.owner->updates().back()) : std::nullopt;
            }
        ADD_FAILURE() << "no key " << text;
        return std::optional<velmar_ui::display::Driven>();
    };
    while (r.view->place.page < 2) velmar_reader::app::turn_page(r, false);  // a page of text
    ASSERT_TRUE(p.hold_on_a_word());
    p.turn({{Act::DictClosed{}}, {Act::PopupPicked{1}}});  // Add note
    ASSERT_NE(r.view->note_editor.mode, velmar_reader::select::Editor::Closed);
    const std::uint32_t band = static_cast<std::uint32_t>(r.window->get_keyboard_top());
    EXPECT_GT(band, r.height / 2) << "the keyboard's band covers the note editor";
    EXPECT_LT(band, r.keyboard.caps().front().drawn.y);
    auto update = tap("w");
    ASSERT_TRUE(update) << "the typed letter reached no panel update";
    EXPECT_EQ(update->waveform, velmar_ui::fb::kWaveformDirect);
    p.turn({{Act::NoteClosed{}}});

    p.turn({{Act::OpenSheet{3}}});
    ASSERT_EQ(r.view->sheet, 3);
    update = tap("w");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->waveform, velmar_ui::fb::kWaveformDirect);
    EXPECT_LT(update->region.top, 223u) << "the search field went with the keyboard";
    p.turn({{Act::SheetClosed{}}});
}

// Jumps from the window go the way jumps go: the slider's release and the
// way back by page number, logged as a jump and drawn at once with the way
// back on offer; the contents to a place, which flashes; a place the book
// does not have flashes the same page again.
TEST_F(ReadingInProcess, JumpsFromTheWindowDrawAndOfferTheWayBack) {
    using orvell_testing::said;
    using velmar_reader::app::Act;
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& v = *r.view;
    const std::uint32_t pages = r.book->pages;
    ASSERT_GE(pages, 3u);
    auto line = [](const std::vector<std::string>& lines, const std::string& start) {
        for (const auto& l : lines)
            if (l.rfind("velmar-reader: " + start, 0) == 0) return l;
        return std::string();
    };
    auto slider_x = [&](std::uint32_t page) {
        for (std::uint32_t x = 0; x < r.width; ++x)
            if (v.geom().page_at(x, pages) == page) return x;
        return r.width;
    };
    const std::uint32_t here = v.place.page;
    const std::uint32_t there = here == pages ? 1 : pages;
    const std::uint32_t turns = r.turns;
    std::size_t shown = p.owner->updates().size();
    auto lines = said([&] { p.turn({{Act::SliderReleased{slider_x(there)}}}); });
    EXPECT_EQ(v.place.page, there);
    EXPECT_EQ(v.back_page, here);
    EXPECT_EQ(r.turns, turns + 1);
    EXPECT_NE(line(lines, "jumped to page " + std::to_string(there) + " of " + std::to_string(pages)), "");
    EXPECT_GT(p.owner->updates().size(), shown);

    lines = said([&] { p.turn({{Act::BackToPagePressed{}}}); });
    EXPECT_EQ(v.place.page, here);
    EXPECT_FALSE(v.back_page);
    EXPECT_NE(line(lines, "jumped to page " + std::to_string(here) + " of "), "");

    // Released on the page shown: no jump, the preview card goes all the same.
    v.slider_page = here;
    lines = said([&] { p.turn({{Act::SliderReleased{slider_x(here)}}}); });
    EXPECT_FALSE(v.slider_page);
    EXPECT_EQ(line(lines, "jumped to page"), "");
    EXPECT_EQ(r.turns, turns + 2);

    // A place: the position of the other page.
    ASSERT_TRUE(r.book->doc->go_to_page(there));
    const std::string place = r.book->doc->position()->as_str();
    ASSERT_TRUE(r.book->doc->go_to_page(here));
    shown = p.owner->updates().size();
    lines = said([&] { velmar_reader::app::jump_to_place(r, place); });
    EXPECT_EQ(v.place.page, there);
    EXPECT_EQ(v.back_page, here);
    EXPECT_NE(line(lines, "went to page " + std::to_string(there) + " of "), "");
    ASSERT_GT(p.owner->updates().size(), shown);
    EXPECT_EQ(p.owner->updates().back().mode, 1u) << "a jump to a place flashes";

    const std::uint32_t at = v.place.page;
    shown = p.owner->updates().size();
    lines = said([&] { velmar_reader::app::jump_to_place(r, "/body/DocFragment[999]/body/p/text().0"); });
    EXPECT_NE(line(lines, "that place is not in this book any more ("), "");
    EXPECT_NE(line(lines, "went to page " + std::to_string(at) + " of "), "");
    EXPECT_EQ(v.place.page, at);
    EXPECT_GT(p.owner->updates().size(), shown);
}

// The testbeds' preload blocks every signal around each call it traps and
// puts back the mask it saved before taking its lock, in one variable for
// all threads: the window's start (this thread) racing the book's thread
// (which blocks all) through it can leave this thread with every signal
// blocked. A stop sent to this thread then waits unseen; each turn's wait
// opens the signals first, so the stop is seen in the turn that waits.
TEST_F(ReadingInProcess, AStopHeldByTheThreadsMaskIsSeenInTheTurnThatWaits) {
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stop, &before), 0);
    // To this thread alone: a thread with it open would otherwise take it.
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);

    // The guard: a wait the stop did not end is ended by a wake.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, 60s, [&] { return done; })) velmar_reader::app::on_wake(SIGUSR2);
    });
    bool seen = false;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         !seen && std::chrono::steady_clock::now() < until;) {
        (void)velmar_reader::app::one_turn(p.r, true);
        seen = velmar_reader::app::take_stop();
    }
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    guard.join();
    // A stop still pending is taken here, and the way out it began is
    // forgotten, so the reader carries on as one never asked to stop (its
    // relayouts would otherwise give their contents up, as a leaving one's do).
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    (void)velmar_reader::app::take_stop();
    orvell_platform_linux::way_out::reset_for_tests();
    (void)velmar_reader::app::take_wake();
    velmar_reader::app::drain_signal_wake();
    EXPECT_TRUE(seen);
}

// The idle-work lock lost in the loop's wait ends the reader at once, but
// not before the position and the sitting are stored.
TEST_F(ReadingInProcess, ALostIdleWorkLockStoresThePageAndTheSittingFirst) {
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    const std::uint32_t before = r.view->place.page;
    velmar_reader::app::turn_page(r, false);
    const std::uint32_t page = r.view->place.page;
    ASSERT_EQ(page, before + 1);
    r.sitting_started = *r.sitting_started - 30;  // a sitting of half a minute

    const int status = velmar_reader::app::lost_lock(
        r, orvell_platform::Error(orvell_platform::ErrorKind::Other, "the lock file went away"));
    EXPECT_EQ(status, 1);
    const fs::path data = p.w.dir / "readerdata";
    std::size_t positions = 0;
    for (const auto& e : fs::directory_iterator(data)) positions += e.path().extension() == ".pos";
    EXPECT_EQ(positions, 1u);
    std::size_t sittings = 0;
    {
        std::ifstream in(data / "sessions.read");
        for (std::string line; std::getline(in, line);) sittings += !line.empty() && line[0] != '#';
    }
    EXPECT_EQ(sittings, 1u);
    // The position stored is the page turned to: going back to it from the
    // first page lands there.
    auto& doc = *r.book->doc;
    ASSERT_TRUE(doc.go_to_page(1));
    EXPECT_TRUE(velmar_reader::book::restore(doc, p.book.string()));
    EXPECT_EQ(doc.current_page().value_or(0), page);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A book whose count takes many turns of the loop, begun while it is
// counted: the test turns the loop itself, so the count goes no further than
// its turns take it, whatever the machine's speed. A bookmark of the book's
// first page is on file from before, made where that page starts.
constexpr const char* kFirstPage = "/body/DocFragment[1]/body/h1/text().0";
struct CountingInProcess : reader_test::InProcessReader {
    CountingInProcess()
        : InProcessReader(
              [](InProcessReader& p, Env& env) {
                  p.source = reader_test::long_book(p.w.dir.path, 200);
                  orvell_records::notes::Annotation kept;
                  kept.kind = orvell_records::notes::Kind::Bookmark;
                  kept.start = kept.end = kFirstPage;
                  kept.created = 1700000000;
                  if (!orvell_records::store::save_notes_in(fs::path(env["VELMAR_DATA_DIR"].value_or("")),
                                                            p.book.string(), {kept}))
                      p.source.clear();
              },
              false, true) {}
    std::size_t notes_lines() const {
        std::ifstream in(orvell_records::store::notes_file_for(book.string()));
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    void turn(std::vector<velmar_reader::app::Act> acts = {}) {
        for (auto& a : acts) (*r.queue)->push(std::move(a));
        (void)velmar_reader::app::one_turn(r, false);
    }
};
class CountingReadingInProcess : public reader_test::EachTestsReader<CountingInProcess> {};

// The bookmark corner tapped while the book is counted, on the page whose
// bookmark was read from the file (it has no page number until the count
// and the contents are done): the bookmark goes, and the file holds one
// line fewer; tapped again it comes back once, and goes again.
TEST_F(CountingReadingInProcess, TheCornerTappedDuringTheCountOnABookmarkedPageTakesItsBookmarkAway) {
    using velmar_reader::app::Act;
    CountingInProcess& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    ASSERT_TRUE(r.counting);
    ASSERT_EQ(r.book->doc->position()->as_str(), kFirstPage) << "the bookmark on file is not this page's";
    const std::size_t lines = p.notes_lines();
    ASSERT_EQ(orvell_records::store::load_notes(p.book.string()).size(), 1u);
    p.turn({Act{Act::BookmarkToggled{}}});
    EXPECT_TRUE(r.counting) << "the count ended before the corner was taken";
    EXPECT_TRUE(orvell_records::store::load_notes(p.book.string()).empty());
    EXPECT_EQ(p.notes_lines(), lines - 1);
    EXPECT_FALSE(r.view->bookmarked);
    p.turn({Act{Act::BookmarkToggled{}}});
    EXPECT_EQ(orvell_records::store::load_notes(p.book.string()).size(), 1u);
    EXPECT_TRUE(r.view->bookmarked);
    p.turn({Act{Act::BookmarkToggled{}}});
    EXPECT_TRUE(orvell_records::store::load_notes(p.book.string()).empty());
    EXPECT_EQ(p.notes_lines(), lines - 1);
    EXPECT_TRUE(r.counting);
}

// Two fingers down on a word while the book is counted, the first held still
// past the hold's 800 ms, the second landing a quarter second after it: no
// long press, and the lift neither turns the page nor raises the bars. A
// finger held alone on the word then selects it.
TEST_F(CountingReadingInProcess, APinchDuringTheCountIsNeverALongPressNorATap) {
    using orvell_platform_linux::input::Event;
    using orvell_platform_linux::input::Instant;
    CountingInProcess& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& v = *r.view;
    ASSERT_TRUE(r.counting);
    r.inhibit.until.reset();
    std::optional<std::pair<std::uint32_t, std::uint32_t>> word;
    for (std::uint32_t y = r.height / 2; y < r.height && !word; y += 8)
        for (std::uint32_t x = r.width / 2; x < r.width && !word; x += 8)
            if (auto at = r.book->doc->word_at(x, y); at && *at) word = std::pair{x, y};
    ASSERT_TRUE(word);
    const auto [x, y] = *word;
    const auto first = p.raw_at(x, y), second = p.raw_at(std::min(x + 300, r.width - 1), y);
    // The first finger lands alone, and a turn of the loop comes round
    // before the second lands; the loop's next turn comes when the first
    // has been down long past a hold.
    const auto landed = std::chrono::steady_clock::now() - 700ms;
    const std::uint32_t page = v.place.page;
    (void)velmar_reader::app::handle_event(r, Event::touch_down(first.first, first.second).stamped(Instant(landed)));
    p.turn();
    ASSERT_FALSE(v.selection);
    const std::int32_t apart = std::abs(second.first - first.first) + std::abs(second.second - first.second);
    for (int k = 0; k < 3; ++k)
        (void)velmar_reader::app::handle_event(r, Event::pinch(apart).stamped(Instant(landed + 250ms + k * 100ms)));
    r.clock = [] { return std::chrono::steady_clock::now() + 500ms; };
    p.turn();
    EXPECT_FALSE(v.selection) << "the pinch was taken for a long press";
    (void)velmar_reader::app::handle_event(r, Event::touch_up(first.first, first.second));
    p.turn();
    p.turn();
    r.clock = [] { return std::chrono::steady_clock::now(); };
    EXPECT_FALSE(v.selection);
    EXPECT_EQ(v.place.page, page) << "the pinch's lift turned the page";
    EXPECT_FALSE(v.bars) << "the pinch's lift raised the bars";
    EXPECT_TRUE(r.counting);

    // One finger, held: the loop's next turn comes when it has been down
    // past a hold.
    (void)velmar_reader::app::handle_event(
        r, Event::touch_down(first.first, first.second).stamped(Instant(std::chrono::steady_clock::now())));
    p.turn();
    r.clock = [] { return std::chrono::steady_clock::now() + 900ms; };
    p.turn();
    r.clock = [] { return std::chrono::steady_clock::now(); };
    EXPECT_TRUE(v.selection) << "a finger held alone on a word selected nothing";
}

// A pinch that lands on a highlight picks nothing (the one finger's tap
// would), and one that lands on a link follows nothing: the window lets go
// of the touch once the second finger lands.
TEST_F(ReadingInProcess, APinchOnAHighlightPicksNothingWhereATapPicksIt) {
    using orvell_platform_linux::input::Event;
    using velmar_reader::app::Act;
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& v = *r.view;
    while (v.place.page < 2) velmar_reader::app::turn_page(r, false);
    ASSERT_TRUE(p.hold_on_a_word());
    p.turn({{Act::DictClosed{}}, {Act::PopupPicked{0}}});  // Highlight
    ASSERT_EQ(v.page_marks.size(), 1u);
    ASSERT_FALSE(v.selection);
    const auto box = v.page_marks[0].boxes.front();
    const auto on = p.raw_at(box.x + box.width / 2, box.y + box.height / 2);
    r.inhibit.until.reset();
    const std::uint32_t page = v.place.page;
    (void)velmar_reader::app::handle_event(r, Event::touch_down(on.first, on.second));
    (void)velmar_reader::app::handle_event(r, Event::pinch(300));
    (void)velmar_reader::app::handle_event(r, Event::pinch(300));
    (void)velmar_reader::app::handle_event(r, Event::touch_up(on.first, on.second));
    p.turn({});
    EXPECT_FALSE(v.selection) << "the pinch picked the highlight";
    EXPECT_EQ(v.popup, 2);
    EXPECT_EQ(v.place.page, page);
    // The same finger alone picks it.
    (void)velmar_reader::app::handle_event(r, Event::touch_down(on.first, on.second));
    (void)velmar_reader::app::handle_event(r, Event::touch_up(on.first, on.second));
    p.turn({});
    ASSERT_TRUE(v.selection);
    EXPECT_EQ(v.selection->annotation, std::optional<std::uint32_t>(0));
}

// Bookmarks on file from another size: one inside the first page (a size
// whose page started a paragraph later), one on a later page of the same
// chapter. The book is begun while it is counted, or counted whole first.
constexpr const char* kInsideFirstPage = "/body/DocFragment[1]/body/p[1]/text().200";
constexpr const char* kLaterPage = "/body/DocFragment[1]/body/p[50]/text().0";
template <bool Counting>
struct OtherSizeInProcess : reader_test::InProcessReader {
    OtherSizeInProcess()
        : InProcessReader(
              [](InProcessReader& p, Env& env) {
                  p.source = reader_test::long_book(p.w.dir.path, 200);
                  std::vector<orvell_records::notes::Annotation> kept(2);
                  for (std::size_t i = 0; i < kept.size(); ++i) {
                      kept[i].kind = orvell_records::notes::Kind::Bookmark;
                      kept[i].start = kept[i].end = i == 0 ? kInsideFirstPage : kLaterPage;
                      kept[i].created = 1700000000 + std::int64_t(i);
                  }
                  if (!orvell_records::store::save_notes_in(fs::path(env["VELMAR_DATA_DIR"].value_or("")),
                                                            p.book.string(), kept))
                      p.source.clear();
              },
              false, Counting) {}
    void turn(std::vector<velmar_reader::app::Act> acts) {
        for (auto& a : acts) (*r.queue)->push(std::move(a));
        (void)velmar_reader::app::one_turn(r, false);
    }
};
class OtherSizeCountingInProcess : public reader_test::EachTestsReader<OtherSizeInProcess<true>> {};
class OtherSizeWholeInProcess : public reader_test::EachTestsReader<OtherSizeInProcess<false>> {};

// The corner of the first page stands for the bookmark inside it, and only
// for it: each tap takes it away or makes one, and the file never holds a
// second bookmark of the page, nor loses the later page's.
template <class P>
void corner_taps_keep_one_bookmark(P& p, bool counting) {
    using velmar_reader::app::Act;
    auto& r = p.r;
    ASSERT_EQ(r.counting, counting);
    const std::string page_start = r.book->doc->position()->as_str();
    ASSERT_NE(page_start, kInsideFirstPage) << "the bookmark on file stands at the page's start";
    EXPECT_TRUE(r.view->bookmarked) << "the corner is not drawn for the bookmark inside the page";
    const auto starts = [&] {
        std::vector<std::string> out;
        for (const auto& a : orvell_records::store::load_notes(p.book.string())) out.push_back(a.start);
        return out;
    };
    for (int tap = 1; tap <= 4; ++tap) {
        p.turn({Act{Act::BookmarkToggled{}}});
        const auto on_file = starts();
        if (tap % 2 == 1) {
            EXPECT_EQ(on_file, std::vector<std::string>{kLaterPage}) << "tap " << tap;
            EXPECT_FALSE(r.view->bookmarked) << "tap " << tap;
        } else {
            EXPECT_EQ(on_file, (std::vector<std::string>{kLaterPage, page_start})) << "tap " << tap;
            EXPECT_TRUE(r.view->bookmarked) << "tap " << tap;
        }
    }
    EXPECT_EQ(r.counting, counting) << "the count ended before the corner was tapped";
}

TEST_F(OtherSizeCountingInProcess, TheCornerDuringTheCountFindsTheBookmarkInsideThePage) {
    auto& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    REQUIRE_IN_PROCESS(p);
    corner_taps_keep_one_bookmark(p, true);
}

TEST_F(OtherSizeWholeInProcess, TheCornerOfACountedBookFindsTheBookmarkInsideThePage) {
    auto& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    REQUIRE_IN_PROCESS(p);
    corner_taps_keep_one_bookmark(p, false);
}

// A book of thousands of contents entries begun while it is counted: its
// contents sheet, opened at once, says the contents are being read rather
// than that the book has none, and lists the entries as they are read,
// a part a turn, until it holds them all and says nothing more.
struct ContentsComingInProcess : reader_test::InProcessReader {
    ContentsComingInProcess()
        : InProcessReader(
              [](InProcessReader& p, Env&) { p.source = reader_test::long_contents_book(p.w.dir.path, kSections); },
              false, true) {}
};
class ContentsComingReadingInProcess : public reader_test::EachTestsReader<ContentsComingInProcess> {};

TEST_F(ContentsComingReadingInProcess, TheContentsSheetDuringTheCountFillsAsTheEntriesAreRead) {
    using velmar_reader::app::Act;
    auto& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& v = *r.view;
    const QString coming = QStringLiteral("Reading the table of contents. Please wait...");
    ASSERT_TRUE(r.counting);
    (*r.queue)->push(Act{Act::OpenSheet{1}});
    (void)velmar_reader::app::one_turn(r, false);
    ASSERT_EQ(v.sheet, 1u);
    ASSERT_TRUE(r.counting || r.learning) << "the contents were read whole as the sheet opened";
    EXPECT_NE(r.window->get_toc_empty_text(), QStringLiteral("This book has no table of contents."));
    EXPECT_EQ(r.window->get_toc_empty_text() + r.window->get_toc_coming_text(), coming);

    // Each turn the sheet shows what is read so far, and says the rest is
    // coming; some turn shows a part of the list, neither none nor all.
    bool partly = false;
    std::size_t listed = 0;
    for (int turns = 0; (r.counting || r.learning) && turns < 100000; ++turns) {
        (void)velmar_reader::app::one_turn(r, false);
        if (!r.counting && !r.learning) break;
        ASSERT_GE(v.toc.size(), listed);
        listed = v.toc.size();
        const bool part = listed > 0 && listed < std::size_t(kSections);
        // Opened again while they are read, the sheet waits for nothing
        // either: the rest are still to come.
        if (part && !partly) {
            (*r.queue)->push(Act{Act::SheetClosed{}});
            (void)velmar_reader::app::one_turn(r, false);
            (*r.queue)->push(Act{Act::OpenSheet{1}});
            (void)velmar_reader::app::one_turn(r, false);
            ASSERT_EQ(v.sheet, 1u);
            ASSERT_TRUE(r.learning) << "the contents were read whole as the sheet opened again";
            listed = v.toc.size();
        }
        partly = partly || part;
        if (listed > 0) {
            EXPECT_EQ(r.window->get_toc_coming_text(), coming) << listed << " entries read";
            EXPECT_TRUE(r.window->get_toc_empty_text().isEmpty()) << listed << " entries read";
            ASSERT_FALSE(v.toc_rows().empty());
            EXPECT_EQ(v.toc_rows().front().title, "Section 1");
        }
    }
    ASSERT_FALSE(r.counting || r.learning);
    EXPECT_TRUE(partly) << "the sheet went from no entries to all of them in one turn";
    EXPECT_EQ(v.toc.size(), std::size_t(kSections));
    EXPECT_TRUE(r.window->get_toc_coming_text().isEmpty());
    EXPECT_TRUE(r.window->get_toc_empty_text().isEmpty());
}

// A FictionBook of thousands of sections, one file the engine lays out in
// pieces as any long chapter: a panel turn counts the new layout between the
// loop's turns, then places its contents on the new pages in parts, and once
// they are placed they are the new layout's, entry for entry.
constexpr int kWholeSections = 3000;
struct WholeContentsInProcess : reader_test::InProcessReader {
    WholeContentsInProcess()
        : InProcessReader([](InProcessReader& p, Env& env) {
              std::string fb2 =
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
                  "<book-title>Sections</book-title><lang>en</lang></title-info></description><body>\n";
              for (int i = 1; i <= kWholeSections; ++i)
                  fb2 += "<section><title><p>Section " + std::to_string(i) + "</p></title><p>The words of section " +
                         std::to_string(i) + ".</p></section>\n";
              fb2 += "</body></FictionBook>\n";
              p.source = p.w.dir / "sections.fb2";
              std::ofstream(p.source) << fb2;
              p.book = p.w.dir / "book.fb2";
              env["VELMAR_OPEN"] = p.book.string();
          }) {}
};
class WholeContentsReadingInProcess : public reader_test::EachTestsReader<WholeContentsInProcess> {};

TEST_F(WholeContentsReadingInProcess, APanelTurnPlacesTheContentsInPartsBetweenTheTurns) {
    auto& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& v = *r.view;
    ASSERT_FALSE(r.counting || r.learning || r.ending);
    ASSERT_TRUE(r.book->doc->laid_out().value().whole) << "the engine did not lay the book out whole";
    ASSERT_EQ(v.toc.size(), std::size_t(kWholeSections));
    std::ofstream(p.w.dir / "orientation") << "landscape-buttons-down\n";
    ASSERT_FALSE(velmar_reader::app::one_turn(r, false).has_value());
    ASSERT_EQ(r.width, 1872u);
    ASSERT_TRUE(r.counting || r.learning) << "the new layout was counted and its contents placed in the turn";
    while (r.counting) ASSERT_FALSE(velmar_reader::app::one_turn(r, false).has_value()) << "the reader ended";
    EXPECT_TRUE(r.learning) << "the contents were placed in the count's last turn, in one go";
    ASSERT_TRUE(p.settle());
    const auto toc = r.book->doc->toc();
    ASSERT_TRUE(toc) << toc.error().text();
    ASSERT_EQ(v.toc.size(), toc->size());
    for (std::size_t i = 0; i < toc->size(); ++i) EXPECT_EQ(v.toc[i].page, (*toc)[i].page) << "entry " << i;
    EXPECT_FALSE(v.toc_coming);
}

// A FictionBook of thousands of sections and some words each, one file the
// engine cuts into pieces at the open, begun with its contents not yet
// read: they are read a piece at a time between the loop's turns, the sheet
// lists those read so far and says the rest are coming, an entry read so
// far picked meanwhile opens its section's page at once, and once whole
// the sheet's entries are the engine's own list.
constexpr int kPiecedSections = 6000;
struct PiecedContentsInProcess : reader_test::InProcessReader {
    PiecedContentsInProcess()
        : InProcessReader(
              [](InProcessReader& p, Env& env) {
                  std::string fb2 =
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
                      "<book-title>Sections</book-title><lang>en</lang></title-info></description><body>\n";
                  for (int i = 1; i <= kPiecedSections; ++i) {
                      fb2 += "<section><title><p>Section " + std::to_string(i) + "</p></title>";
                      for (int k = 0; k < 4; ++k)
                          fb2 += "<p>The words of section " + std::to_string(i) +
                                 ", told at some length so that the book runs to many pieces.</p>";
                      fb2 += "</section>\n";
                  }
                  fb2 += "</body></FictionBook>\n";
                  p.source = p.w.dir / "sections.fb2";
                  std::ofstream(p.source) << fb2;
                  p.book = p.w.dir / "book.fb2";
                  env["VELMAR_OPEN"] = p.book.string();
              },
              true) {}
};
class PiecedContentsReadingInProcess : public reader_test::EachTestsReader<PiecedContentsInProcess> {};

TEST_F(PiecedContentsReadingInProcess, AOneFileBooksContentsComeBetweenTheTurnsAndAnEntryReadOpensMeanwhile) {
    using velmar_reader::app::Act;
    auto& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    auto& v = *r.view;
    const QString coming = QStringLiteral("Reading the table of contents. Please wait...");
    ASSERT_FALSE(r.counting);
    ASSERT_TRUE(r.learning.has_value());
    (*r.queue)->push(Act{Act::OpenSheet{1}});
    ASSERT_FALSE(velmar_reader::app::one_turn(r, false).has_value());
    ASSERT_EQ(v.sheet, 1u);
    ASSERT_TRUE(r.learning) << "the contents were read whole as the sheet opened";

    bool picked = false;
    std::size_t listed = 0;
    for (int turns = 0; r.learning && turns < 100000; ++turns) {
        ASSERT_FALSE(velmar_reader::app::one_turn(r, false).has_value());
        if (!r.learning) break;
        ASSERT_GE(v.toc.size(), listed);
        listed = v.toc.size();
        if (listed == 0) continue;
        if (v.sheet == 1) EXPECT_EQ(r.window->get_toc_coming_text(), coming) << listed << " entries read";
        EXPECT_EQ(v.toc.front().title, "Section 1");
        EXPECT_EQ(v.toc.back().title, "Section " + std::to_string(listed));
        if (picked) continue;
        // The last entry of the sheet's first page, read so far, picked.
        const std::size_t index = std::min<std::size_t>(listed, v.toc_capacity()) - 1;
        const auto entry = v.toc[index];
        ASSERT_GT(entry.page, 1u);
        (*r.queue)->push(Act{Act::TocPicked{std::uint32_t(index)}});
        ASSERT_FALSE(velmar_reader::app::one_turn(r, false).has_value());
        EXPECT_EQ(v.sheet, 0u);
        EXPECT_EQ(v.place.page, entry.page) << entry.title;
        ASSERT_TRUE(r.learning) << "the rest of the contents were read in the turn of the pick";
        picked = true;
    }
    ASSERT_FALSE(r.learning);
    EXPECT_TRUE(picked) << "no turn showed a part of the contents";
    const auto toc = r.book->doc->toc();
    ASSERT_TRUE(toc) << toc.error().text();
    ASSERT_EQ(toc->size(), std::size_t(kPiecedSections));
    ASSERT_EQ(v.toc.size(), toc->size());
    for (std::size_t i = 0; i < toc->size(); ++i) {
        EXPECT_EQ(v.toc[i].title, (*toc)[i].title) << i;
        EXPECT_EQ(v.toc[i].position, (*toc)[i].position) << i;
        EXPECT_EQ(v.toc[i].page, (*toc)[i].page) << i;
    }
    EXPECT_FALSE(v.toc_coming);
}

// A stop asked while such a book's contents are read is taken after one
// piece of them, not once every piece is read: the step ends with a part
// of the list and says that the rest was not yet read.
TEST_F(PiecedContentsReadingInProcess, AStopDuringTheContentsIsTakenAfterOnePiece) {
    using velmar_reader::app::Learnt;
    auto& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& r = p.r;
    ASSERT_TRUE(r.learning.has_value());
    ASSERT_TRUE(r.learning->toc.empty());
    orvell_platform_linux::way_out::begin();
    Learnt how = Learnt::Done;
    const auto lines =
        orvell_testing::said([&] { how = velmar_reader::app::learn_some(r, velmar_reader::book::kCountStepMs); });
    orvell_platform_linux::way_out::reset_for_tests();
    EXPECT_EQ(how, Learnt::Stopped);
    ASSERT_TRUE(r.learning.has_value());
    const std::size_t read = r.learning->toc.size();
    EXPECT_EQ(line_of(lines, "asked to stop while the table of contents was being read"),
              "velmar-reader: asked to stop while the table of contents was being read (at entry " +
                  std::to_string(read) + ", the rest not yet read).")
        << ::testing::PrintToString(lines);
    EXPECT_LT(read, std::size_t(kPiecedSections));
}
