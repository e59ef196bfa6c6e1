// What a key and a stop wait for while the reader does its long work, on a
// big book (Debian's policy manual with its chapters repeated 16 times, made
// at build time: about 9,500 pages at the reMarkable 2's page), through the
// reading mode's own start and loop in this process, on a reMarkable 2
// testbed under the test display owner, with a page turner's keys written
// onto its node by a second thread while the loop runs:
//
//   idle      a key on a counted book with nothing else to do: key to glass;
//   start     keys while the start ends (the contents read, the cache entry,
//             Home's record, the sleep faces, progress sync): key to glass,
//             and apart those sent while the contents were read and those
//             sent in the start's own end after them;
//   relayout  a type size step up and one back, keys all through each
//             relayout (forward and back, so they stay in the chapter
//             shown): key to glass, and the relayout from the step to its
//             last line;
//   jump      the slider let go near its end at the first frame of a cold
//             count, and a jump to a place near the book's end asked in a
//             relayout's count and at the first frame of a cold count: the
//             ask to the page on the glass; and such a jump asked, then a
//             key, in a relayout and in a cold count: key to glass;
//   stop      SIGTERM at a relayout's start and a second later in it: the
//             signal to the loop's end.
//
// Then the reader's own lines of its steps (the counts, the contents, the
// start's end: how many, and the longest, for the start's end with the
// name of its longest part).
//
// LONG_WORK_BOOK names another book to read in its place, as it is (the
// same manual as a FictionBook or an HTML page, say), and LONG_WORK_PLACE
// the place near its end the jumps go to.
//
// Key to glass is the key's time on the node (the monotonic clock it is
// stamped with) to the reader's line of the turn it brought, which the
// reader says once the page is on the panel; both on one clock. Prints the
// median and the worst of each. Run it pinned to one core as the devices
// have one: taskset -c N build/bench/velmar_reader_long_work_bench
// (it restarts itself under umockdev's preload). Not run by ctest.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvell_platform_linux/way_out.h"
#include "orvell_records/store.h"
#include "orvell_testbed/testbed.h"
#include "reading/loop.h"
#include "reading/reading.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using velmar_reader::app::Act;
using velmar_reader::app::Reading;

fs::path g_dir, g_log;
std::unique_ptr<orvell_testbed::Testbed> g_testbed;
std::unique_ptr<velmar_ui::display::TestOwner> g_owner;
fs::path g_forward, g_back;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stdout, "long work bench: %s\n", why.c_str());
    std::exit(1);
}

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The reader's log (its standard error, into a file) as lines with their
// monotonic stamps.
struct Line {
    Clock::time_point at;
    std::string text;
};
// Read on from where the last look stopped: the loop runs on the same core
// as this, and reading the whole log at every turn would slow the reader.
const std::vector<Line>& read_log() {
    static std::vector<Line> lines;
    static std::streamoff read = 0;
    static std::string partial;
    std::ifstream in(g_log, std::ios::binary);
    in.seekg(read);
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    read += static_cast<std::streamoff>(chunk.size());
    partial += chunk;
    std::size_t start = 0;
    for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view l(partial.data() + start, end - start);
        // "[ssssss.mmm] text"
        const auto close = l.find("] ");
        if (l.empty() || l.front() != '[' || close == std::string_view::npos) continue;
        const std::string stamp(l.substr(1, close - 1));
        const auto dot = stamp.find('.');
        if (dot == std::string::npos) continue;
        lines.push_back({Clock::time_point(std::chrono::seconds(std::stoll(stamp.substr(0, dot))) +
                                           std::chrono::milliseconds(std::stoi(stamp.substr(dot + 1)))),
                         std::string(l.substr(close + 2))});
    }
    partial.erase(0, start);
    return lines;
}
std::size_t log_lines() { return read_log().size(); }
// The lines said since line `from` that hold `text`.
std::vector<Line> said_since(std::size_t from, const std::string& text) {
    std::vector<Line> out;
    const auto& all = read_log();
    for (std::size_t i = from; i < all.size(); ++i)
        if (all[i].text.contains(text)) out.push_back(all[i]);
    return out;
}

// One reader, started by the reading mode's own start-up.
std::unique_ptr<Reading> start() {
    std::error_code ec;
    fs::remove_all(orvell_records::store::doc_cache_dir(orvell_records::store::state_dir()), ec);
    auto r = std::make_unique<Reading>();
    if (velmar_reader::app::start_reading(*r)) fail("the reading mode would not start");
    // Touches are dropped for 800 ms after the first frame; keys are not.
    return r;
}

// The loop's turns until `done` says so (or the reader ends: its status).
std::optional<int> turn_until(Reading& r, const std::function<bool()>& done, std::chrono::milliseconds limit = 600s) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) fail("the loop did not get there in time");
        if (auto ended = velmar_reader::app::one_turn(r, true)) return ended;
    }
    return std::nullopt;
}

// Counted, its contents read and its start finished.
bool settled(const Reading& r) { return !r.counting && !r.learning && r.sync.has_value(); }

// Keys written onto the page turner's node from a thread of their own,
// forward and back in turn, `gap` apart from `first` on, until stopped;
// each key's time on the node kept.
class Keys {
public:
    Keys(std::chrono::milliseconds first, std::chrono::milliseconds gap, int most = 1000) {
        thread_ = std::thread([this, first, gap, most] {
            {
                std::unique_lock lock(mutex_);
                stopped_.wait_for(lock, first, [this] { return stop_; });
            }
            for (int i = 0; i < most; ++i) {
                {
                    std::lock_guard lock(mutex_);
                    if (stop_) break;
                    sent_.push_back(Clock::now());
                }
                if (!g_testbed->send("page-turner", (i % 2 ? g_back : g_forward).string())) break;
                // A little unevenness, so the keys fall on every moment of
                // the work's steps; the wait ends at once when stopped, so
                // the loop is never held up by this thread's pause.
                std::unique_lock lock(mutex_);
                stopped_.wait_for(lock, gap + std::chrono::milliseconds((i * 37) % 23), [this] { return stop_; });
            }
            done_ = true;
        });
    }
    ~Keys() { finish(); }
    // Every key of a limited run sent.
    bool done() const { return done_; }
    // Stops sending; the times of the keys sent.
    const std::vector<Clock::time_point>& finish() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        if (thread_.joinable()) thread_.join();
        return sent_;
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::atomic<bool> done_{false};
    std::vector<Clock::time_point> sent_;
    std::thread thread_;
};

// Key to glass of each key sent: the key's time to the line of the turn it
// brought ("page N, turn M, ..."), taken in order from line `from` on.
std::vector<double> key_to_glass(const std::vector<Clock::time_point>& sent, std::size_t from) {
    const auto turns = said_since(from, "velmar-reader: page ");
    std::vector<double> out;
    std::size_t t = 0;
    for (const auto& key : sent) {
        while (t < turns.size() && (!turns[t].text.contains(", turn ") || turns[t].at + 1ms < key)) ++t;
        if (t == turns.size()) break;
        out.push_back(std::max(0.0, ms_between(key, turns[t].at)));
        ++t;
    }
    if (out.size() < sent.size())
        std::fprintf(stdout, "  (%zu of %zu keys brought a turn line)\n", out.size(), sent.size());
    if (std::getenv("LONG_WORK_KEEP") && !out.empty()) {
        const auto worst = std::max_element(out.begin(), out.end()) - out.begin();
        const auto at = std::chrono::duration<double>(sent[static_cast<std::size_t>(worst)].time_since_epoch());
        std::fprintf(stdout, "  (the worst key went at %.3f)\n", at.count());
    }
    return out;
}

void report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::fprintf(stdout, "%-34s no figures\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::fprintf(stdout, "%-34s median %7.1f ms, worst %7.1f ms over %zu\n", what, ms[ms.size() / 2], ms.back(),
                 ms.size());
}

// The book read: LONG_WORK_BOOK's, else the long EPUB.
std::string book_read() {
    const char* other = std::getenv("LONG_WORK_BOOK");
    return other && *other ? other : LONG_BOOK;
}

void world() {
    char tmpl[] = "/tmp/velmar-reader-long-work-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    fs::path book = g_dir / "book.epub";
    const fs::path script = g_dir / "cover.py";
    std::ofstream(script) << R"(import struct, sys, zipfile, zlib
src, out = sys.argv[1], sys.argv[2]
w, h = 900, 1350
rows = b"".join(b"\0" + bytes(((x * 255 // w) ^ (y * 255 // h)) & 0xff for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) + \
      chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
zin, zout = zipfile.ZipFile(src), zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename)
    if item.filename.endswith(".opf"):
        text = data.decode("utf-8")
        text = text.replace("</metadata>", '<meta name="cover" content="cover-image"/></metadata>', 1)
        text = text.replace("</manifest>", '<item id="cover-image" href="cover.png" media-type="image/png"/>'
                            "</manifest>", 1)
        data = text.encode("utf-8")
    zout.writestr(item, data)
zout.writestr("cover.png", png)
zout.close()
)";
    if (book_read() != LONG_BOOK) {
        // Another book, as it is, under its own file name.
        book = g_dir / fs::path(book_read()).filename();
        std::error_code ec;
        fs::copy_file(book_read(), book, ec);
        if (ec) fail("the book " + book_read() + " would not copy: " + ec.message());
    } else if (std::system(("python3 '" + script.string() + "' '" LONG_BOOK "' '" + book.string() + "'").c_str()) !=
               0) {
        // The book with a cover, as most books have one: its start's end
        // draws it for the sleep face and for Home's thumbnail.
        fail("python3 would not give the book its cover");
    }
    fs::create_directories(g_dir / "fonts");
    fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", g_dir / "fonts/NotoSerif-Regular.ttf");
    fs::create_directories(g_dir / "card");
    ::setenv("VELMAR_READER_FONTS", (g_dir / "fonts").c_str(), 1);
    ::setenv("VELMAR_READER_DATA", CRENGINE_DATA_DIR, 1);
    ::setenv("VELMAR_READER_CARD_FONTS", (g_dir / "card").c_str(), 1);
    ::setenv("VELMAR_READER_STATE_DIR", (g_dir / "state").c_str(), 1);
    ::setenv("VELMAR_DATA_DIR", (g_dir / "readerdata").c_str(), 1);
    ::setenv("VELMAR_NOTES_DIR", (g_dir / "notes").c_str(), 1);
    ::setenv("VELMAR_ORIENTATION_FILE", (g_dir / "orientation").c_str(), 1);
    // Every open a cold one: the count is the work looked at (the engine's
    // cache is emptied before each start, and its entry written at the
    // start's end, as on the device).
    ::unsetenv("VELMAR_READER_NO_CACHE");
    ::setenv("VELMAR_OPEN", book.c_str(), 1);
    for (const char* name : {"VELMAR_START_PARKED", "VELMAR_APP_READY_FILE", "VELMAR_PANEL_FILE",
                             "ORVELL_IDLE_WORK_LOCK", "ORVELL_SLATE_SESSION", "VELMAR_OPEN_TO", "VELMAR_READER_LOOK_UP",
                             "VELMAR_READER_FONT_PX", "VELMAR_READER_STORAGE_MB"})
        ::unsetenv(name);
    // The page turner's two keys: volume down turns forward, up back.
    g_forward = g_dir / "forward.events";
    g_back = g_dir / "back.events";
    for (const auto& [file, code] : {std::pair{g_forward, "0072"}, std::pair{g_back, "0073"}})
        std::ofstream(file) << "# EVEMU 1.3\nE: 0.000000 0001 " << code << " 1\nE: 0.000000 0000 0000 0\n"
                            << "E: 0.020000 0001 " << code << " 0\nE: 0.020000 0000 0000 0\n";
    g_testbed = std::make_unique<orvell_testbed::Testbed>("remarkable2");
    if (!g_testbed->ok()) fail(g_testbed->error());
    if (!g_testbed->plug("page-turner")) fail("the page turner would not plug in: " + g_testbed->error());
    auto owner = velmar_ui::display::TestOwner::start(g_dir / "display.sock");
    if (!owner) fail("the test owner would not start");
    g_owner = std::move(*owner);
    ::setenv("ORVELL_DISPLAY_SOCKET", g_owner->socket_path().c_str(), 1);
    // The reader's lines into a file of their own, read back for their
    // stamps; this program's own on standard output.
    g_log = g_dir / "reader.log";
    const int fd = ::open(g_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (fd < 0 || ::dup2(fd, 2) < 0) fail("the log would not open");
    ::close(fd);
}

// A type size step: the action the Aa card's plus or minus queues.
void size_step(Reading& r, int by) { (*r.queue)->push(Act{Act::PanelNudged{"font-size", by}}); }
// The relayout is over: its last line said and nothing of it left.
std::function<bool()> relaid(Reading& r, std::size_t from) {
    return [&r, from] { return settled(r) && !said_since(from, " px, leading ").empty(); };
}

// Where the slider is let go (95 % of its track on the reMarkable 2's
// window) and a place near the book's end.
constexpr std::uint32_t kNearTheSlidersEnd = 1195;
const char* near_the_end() {
    const char* other = std::getenv("LONG_WORK_PLACE");
    return other && *other ? other : "/body/DocFragment[390].0";
}

// A jump's time from its ask to its page on the glass, and to the count's
// end when it came before.
void report_jump(const char* what, Clock::time_point asked, Clock::time_point landed, std::size_t from) {
    const auto counted = said_since(from, "velmar-reader: the count went in ");
    std::string after;
    if (!counted.empty() && counted.front().at <= landed)
        after = ", " + std::to_string(static_cast<long>(ms_between(counted.front().at, landed))) +
                " ms after the count's end";
    std::fprintf(stdout, "%-34s %7.1f ms from the ask%s\n", what, ms_between(asked, landed), after.c_str());
}

// SIGTERM to this process `after` from now, from a thread of its own; the
// time it went.
std::thread stop_after(std::chrono::milliseconds after, Clock::time_point& sent) {
    return std::thread([after, &sent] {
        std::this_thread::sleep_for(after);
        sent = Clock::now();
        ::kill(::getpid(), SIGTERM);
    });
}

}  // namespace

int main(int, char** argv) {
    orvell_testbed::ensure_preload(argv);
    world();
    std::fprintf(stdout, "long work bench: %s, %s\n", book_read().c_str(), g_dir.c_str());

    // The first start: a cold count, the slider let go near its end at its
    // first frame, then keys while the start ends.
    auto reader = start();
    {
        Reading& r = *reader;
        const std::size_t from = log_lines();
        const auto asked = Clock::now();
        (*r.queue)->push(Act{Act::SliderReleased{kNearTheSlidersEnd}});
        if (turn_until(r, [&] { return !said_since(from, "jumped to page ").empty(); })) fail("the reader ended");
        report_jump("slider let go in a cold count", asked, said_since(from, "jumped to page ").front().at, from);
    }
    {
        // The start's end comes once the contents are read after the count.
        Reading& r = *reader;
        const std::size_t from = log_lines();
        Keys keys(0ms, 60ms);
        // The contents are read first, then the start's own end: the keys
        // sent while the contents were read are told from the others.
        std::optional<Clock::time_point> contents_read;
        if (turn_until(r, [&] {
                if (!contents_read && !r.counting && !r.learning) contents_read = Clock::now();
                return settled(r);
            }))
            fail("the reader ended");
        const auto& sent = keys.finish();
        if (turn_until(
                r, [&] { return said_since(from, ", turn ").size() >= sent.size(); }, 20s))
            fail("the reader ended");
        const std::vector<double> waits = key_to_glass(sent, from);
        report("key to glass as the start ends", waits);
        std::vector<double> reading, ending;
        for (std::size_t i = 0; i < waits.size(); ++i)
            (contents_read && sent[i] >= *contents_read ? ending : reading).push_back(waits[i]);
        report("  of those, as the contents are read", reading);
        report("  and in the start's own end", ending);
    }
    {
        Reading& r = *reader;
        const std::size_t from = log_lines();
        Keys keys(100ms, 300ms, 12);
        if (turn_until(
                r, [&] { return keys.done(); }, 60s))
            fail("the reader ended");
        const auto& sent = keys.finish();
        if (turn_until(
                r, [&] { return said_since(from, ", turn ").size() >= sent.size(); }, 60s))
            fail("the reader ended");
        report("key to glass, idle", key_to_glass(sent, from));
    }
    for (const int by : {+1, -1}) {
        Reading& r = *reader;
        const std::size_t from = log_lines();
        const auto asked = Clock::now();
        size_step(r, by);
        Keys keys(20ms, 150ms);
        if (turn_until(r, relaid(r, from))) fail("the reader ended");
        const auto& sent = keys.finish();
        (void)turn_until(
            r, [&] { return said_since(from, ", turn ").size() >= sent.size(); }, 20s);
        const auto last = said_since(from, " px, leading ").front().at;
        std::fprintf(stdout, "%-34s %7.1f ms from the step to its last line\n",
                     by > 0 ? "relayout a size up" : "relayout a size back", ms_between(asked, last));
        report(by > 0 ? "key to glass in a size up" : "key to glass in a size back", key_to_glass(sent, from));
    }
    {
        // A jump to a place near the end, asked in a relayout's count.
        Reading& r = *reader;
        const std::size_t from = log_lines();
        size_step(r, +1);
        (void)velmar_reader::app::one_turn(r, false);
        const auto asked = Clock::now();
        velmar_reader::app::jump_to_place(r, near_the_end());
        if (turn_until(r, [&] { return !said_since(from, "went to page ").empty(); })) fail("the reader ended");
        report_jump("jump to a place in a relayout", asked, said_since(from, "went to page ").front().at, from);
        if (turn_until(r, relaid(r, from))) fail("the reader ended");
    }
    {
        // The same asked, then a key.
        Reading& r = *reader;
        const std::size_t from = log_lines();
        size_step(r, -1);
        (void)velmar_reader::app::one_turn(r, false);
        velmar_reader::app::jump_to_place(r, near_the_end());
        Keys keys(200ms, 300ms, 1);
        if (turn_until(
                r, [&] { return keys.done(); }, 60s))
            fail("the reader ended");
        const auto& sent = keys.finish();
        if (turn_until(r, [&] { return said_since(from, ", turn ").size() >= sent.size(); })) fail("the reader ended");
        report("key to glass in a jump's wait", key_to_glass(sent, from));
        if (turn_until(r, relaid(r, from))) fail("the reader ended");
    }
    for (const auto after : {0ms, 1000ms}) {
        // SIGTERM in a relayout: at its start, and a second into it.
        size_step(*reader, after == 0ms ? +1 : -1);
        Clock::time_point sent;
        std::thread stop = stop_after(after, sent);
        const auto ended = turn_until(*reader, [] { return false; });
        const auto answered = Clock::now();
        stop.join();
        if (!ended) fail("the stop did not end the loop");
        std::fprintf(stdout, "%-34s %7.1f ms from the signal, status %d\n",
                     after == 0ms ? "stop at a relayout's start" : "stop a second into a relayout",
                     ms_between(sent, answered), *ended);
        reader.reset();
        orvell_platform_linux::way_out::forget();
        if (after == 1000ms) {
            // A third cold start: a jump to a place near the end asked at
            // its first frame, and a key while it waits.
            reader = start();
            Reading& r = *reader;
            const std::size_t from = log_lines();
            // The key goes 300 ms after the ask, whether or not the ask
            // has come back by then.
            Keys keys(300ms, 300ms, 1);
            velmar_reader::app::jump_to_place(r, near_the_end());
            if (turn_until(
                    r, [&] { return keys.done(); }, 60s))
                fail("the reader ended");
            const auto& keys_sent = keys.finish();
            if (turn_until(
                    r, [&] { return said_since(from, ", turn ").size() >= keys_sent.size(); }, 60s))
                fail("the reader ended");
            report("key to glass in a jump's wait (cold)", key_to_glass(keys_sent, from));
            if (turn_until(r, [&] { return settled(r); })) fail("the reader ended");
        }
        if (after == 0ms) {
            // A second cold start: a jump to a place near the end at its
            // first frame, then the book settled for the next stop.
            reader = start();
            Reading& r = *reader;
            const std::size_t from = log_lines();
            const auto asked = Clock::now();
            velmar_reader::app::jump_to_place(r, near_the_end());
            if (turn_until(r, [&] { return !said_since(from, "went to page ").empty(); })) fail("the reader ended");
            report_jump("jump to a place in a cold count", asked, said_since(from, "went to page ").front().at, from);
            if (turn_until(r, [&] { return settled(r); })) fail("the reader ended");
        }
    }
    // What the reader said of its own steps.
    for (const auto& l : read_log())
        if (l.text.contains(" between the loop's turns, the longest ")) std::fprintf(stdout, "  %s\n", l.text.c_str());
    // LONG_WORK_KEEP keeps the reader's log and files for a look.
    if (!std::getenv("LONG_WORK_KEEP")) {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    }
    return 0;
}
