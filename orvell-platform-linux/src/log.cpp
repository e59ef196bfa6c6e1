/*
 * Writes time-stamped log lines to stderr and keeps repeated ones from flooding it. say() reduces
 * a line to its tag and a template without numbers, writes the first few of that kind in a time
 * window and counts the rest. The count comes out as one line when a later say() or
 * flush_repeats() finds the window over, or at exit. The table of kinds is guarded by a mutex, and
 * lines are written after it is released. A Held collects its own thread's lines until it releases
 * or drops them.
 */
#include "orvell_platform_linux/log.h"

#include "orvell_platform/files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace orvell_platform_linux::log {

namespace {

// The lines of this thread's Held, while one holds them.
thread_local std::vector<std::string>* t_held = nullptr;

// Goes on after a partial write or an interrupted one. On another error the rest of the line is
// given up, as there is nowhere left to report it.
void write_line(const std::string& out) {
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string& tag_storage() {
    static std::string tag = "velmar-launcher2";
    return tag;
}

// ---- lines of one kind, counted ----

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> clock_shift{0};  // nanoseconds, tests only

Clock::time_point repeat_now() { return Clock::now() + std::chrono::nanoseconds(clock_shift.load()); }

// Lines that differ only after this many bytes count as the same kind.
constexpr std::size_t kTemplateBytes = 400;

// The lines of one kind in its current window.
struct Kind {
    std::uint64_t hash = 0;
    std::string templ;  // without the line's tag
    std::string tag;    // the tag its count line begins with
    Clock::time_point start;
    std::size_t written = 0;
    std::size_t left_out = 0;
};

struct Repeats {
    std::mutex mu;
    std::vector<Kind> kinds;
    // The lines of kinds past the table while every kind in it is inside
    // its window: one count for all of them.
    Kind others;
    // Set once the exit handler is registered, so that it is registered a single time.
    bool at_exit = false;
};

// Made on first use and never destroyed: the counts still held are written
// by an exit handler, which may run after static objects have gone.
Repeats& repeats() {
    static Repeats* r = new Repeats;
    return *r;
}

bool separator(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
        case ',':
        case ';':
        case ':':
        case '"':
        case '\'':
        case '<':
        case '>':
        case '=':
            return true;
        default:
            return false;
    }
}

// Only a quick way to tell kinds apart: admit() also compares the template and tag themselves, so
// two kinds with equal hashes stay separate.
std::uint64_t fnv(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The line's own tag ("slate-session" of "slate-session: ..."), or the
// program's when the line does not begin with one; and the rest.
std::pair<std::string, std::string_view> split_tag(std::string_view text) {
    // A tag is at most 48 characters without a space. "open failed: 5" has a space before its
    // colon, so it gets the program's tag and is kept whole.
    const std::size_t colon = text.find(": ");
    if (colon != std::string_view::npos && colon > 0 && colon <= 48 &&
        text.substr(0, colon).find(' ') == std::string_view::npos)
        return {std::string(text.substr(0, colon)), text.substr(colon + 2)};
    return {tag_storage(), text};
}

std::string count_line(const Kind& k, Clock::time_point now, bool others) {
    // At least one second, so that a flush soon after the window began does not say "0 s".
    const auto secs = std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(now - k.start).count());
    std::string out = k.tag + ": " + std::to_string(k.left_out);
    if (others) return out + " more lines of other kinds in the last " + std::to_string(secs) + " s";
    return out + " more like this in the last " + std::to_string(secs) + " s: " + k.templ;
}

// The counts of the windows that are over (all when `all`), to be written
// outside the lock; those kinds start afresh.
void take_ended(Repeats& r, Clock::time_point now, bool all, std::vector<std::string>& out) {
    const auto over = [&](const Kind& k) { return all || now - k.start >= kRepeatWindow; };
    for (Kind& k : r.kinds) {
        // A kind with nothing left out has no count to write; admit() restarts its window when its
        // next line comes.
        if (k.left_out == 0 || !over(k)) continue;
        out.push_back(count_line(k, now, false));
        k.start = now;
        k.written = 0;
        k.left_out = 0;
    }
    if (r.others.left_out > 0 && over(r.others)) {
        out.push_back(count_line(r.others, now, true));
        r.others.start = now;
        r.others.written = 0;
        r.others.left_out = 0;
    }
}

void flush_at_exit() { flush_repeats(true); }

// Whether this line is written now (false: it is counted).
bool admit(Repeats& r, std::string_view text, Clock::time_point now) {
    // The caller holds the mutex and has run take_ended() with the same time, so a kind whose
    // window is over has no count outstanding here.
    auto [tag, rest] = split_tag(text);
    std::string templ = template_of(rest);
    const std::uint64_t hash = fnv(tag) ^ (fnv(templ) * 31);
    Kind* k = nullptr;
    for (Kind& each : r.kinds)
        if (each.hash == hash && each.templ == templ && each.tag == tag) k = &each;
    if (!k) {
        Kind fresh{hash, std::move(templ), std::move(tag), now};
        if (r.kinds.size() < kRepeatKinds) {
            r.kinds.push_back(std::move(fresh));
            k = &r.kinds.back();
        } else {
            // A kind whose window is over has had its count written: its
            // place is free.
            for (Kind& each : r.kinds) {
                // A kind with lines still counted is not replaced, since its count would be lost
                // with it.
                if (now - each.start >= kRepeatWindow && each.left_out == 0) {
                    each = std::move(fresh);
                    k = &each;
                    break;
                }
            }
        }
        if (!k) {
            // The table is full of kinds still in use. This line shares one window and one burst
            // with all others that found no place.
            k = &r.others;
            if (k->written == 0 && k->left_out == 0) {
                k->start = now;
                k->tag = tag_storage();
            }
        }
    }
    // Reached when the last window ended with nothing left out, so only the start and the written
    // count need resetting.
    if (now - k->start >= kRepeatWindow) {
        k->start = now;
        k->written = 0;
    }
    if (k->written < kRepeatBurst) {
        ++k->written;
        return true;
    }
    ++k->left_out;
    if (!r.at_exit) {
        r.at_exit = true;
        std::atexit(flush_at_exit);
    }
    return false;
}

// The time is put on here, so a held line shows when it was said and not when it was released.
// Count lines come straight here, past admit(), and are not counted themselves.
void put(std::string text) {
    std::string out = line();
    out.reserve(out.size() + text.size() + 2);
    out += ' ';
    out += text;
    out += '\n';
    if (t_held)
        t_held->push_back(std::move(out));
    else
        write_line(out);
}

}  // namespace

// Replaces each word that contains a digit and keeps the separators: "slot 12 of eth0 (3 ms)"
// becomes "slot {} of {} ({} ms)". Lines that differ only in such words are thus one kind.
std::string template_of(std::string_view text) {
    const std::string_view head = text.substr(0, kTemplateBytes);
    std::string out;
    out.reserve(head.size());
    std::size_t i = 0;
    while (i < head.size()) {
        if (separator(head[i])) {
            out += head[i++];
            continue;
        }
        std::size_t end = i;
        bool digit = false;
        while (end < head.size() && !separator(head[end])) {
            if (head[end] >= '0' && head[end] <= '9') digit = true;
            ++end;
        }
        if (digit)
            out += "{}";
        else
            out.append(head.substr(i, end - i));
        i = end;
    }
    return out;
}

// With all set, windows still running are closed too, which is what the exit needs: no later line
// would bring their counts out.
void flush_repeats(bool all) {
    std::vector<std::string> ended;
    {
        Repeats& r = repeats();
        std::lock_guard lock(r.mu);
        take_ended(r, repeat_now(), all, ended);
    }
    for (std::string& l : ended) put(std::move(l));
}

namespace testing {

void advance_repeat_clock(std::chrono::steady_clock::duration by) noexcept {
    clock_shift += std::chrono::duration_cast<std::chrono::nanoseconds>(by).count();
}

void reset_repeats() noexcept {
    Repeats& r = repeats();
    std::lock_guard lock(r.mu);
    r.kinds.clear();
    r.others = {};
}

}  // namespace testing

namespace {
std::string& sweep_tag() {
    static std::string* tag = new std::string;  // said from any thread, up to the exit
    return *tag;
}

void say_sweep(const std::filesystem::path& folder, std::size_t removed) {
    say(sweep_tag() + ": removed " + std::to_string(removed) + " temporary file(s) in " + folder.string() +
        " that a writer stopped before its rename left behind");
}
}  // namespace

void report_sweeps(std::string_view tag) {
    // Stored before the callback is handed over, because say_sweep() reads it.
    sweep_tag() = std::string(tag);
    orvell_platform::files::report_sweeps(&say_sweep);
}

void set_tag(std::string_view tag) {
    // An empty tag changes nothing: the former tag and the sweep reports stay as they were.
    if (tag.empty()) return;
    tag_storage() = std::string(tag);
    report_sweeps(tag);
}

std::string tag() { return tag_storage(); }

std::string prefix() { return tag_storage() + ": "; }

std::pair<std::uint64_t, std::uint64_t> monotonic() {
    timespec ts{};
    // A failed clock gives 0.000, so the line is still written.
    if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return {0, 0};
    std::uint64_t s = ts.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(ts.tv_sec);
    std::uint64_t ms = ts.tv_nsec < 0 ? 0 : static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return {s, ms};
}

std::string line_at(std::uint64_t seconds, std::uint64_t millis) {
    char buf[48];
    // Seconds are padded to six places and milliseconds to three, so 5 and 42 give "[     5.042]".
    // Even two 20-digit numbers fit the buffer.
    std::snprintf(buf, sizeof buf, "[%6llu.%03llu]", static_cast<unsigned long long>(seconds),
                  static_cast<unsigned long long>(millis));
    return buf;
}

std::string line() {
    auto [s, ms] = monotonic();
    return line_at(s, ms);
}

void say(std::string_view text) {
    std::vector<std::string> ended;
    bool admitted = true;
    {
        Repeats& r = repeats();
        const auto now = repeat_now();
        std::lock_guard lock(r.mu);
        // Has to run before admit(), which may restart a window or reuse a kind's place and writes
        // no count when it does.
        take_ended(r, now, false, ended);
        admitted = admit(r, text, now);
    }
    for (std::string& l : ended) put(std::move(l));
    if (admitted) put(std::string(text));
}

// Held objects nest: the innermost one collects, and the one before it is remembered so that
// stop() can put it back.
Held::Held() : outer_(t_held) { t_held = &lines_; }

Held::~Held() { release(); }

void Held::stop() {
    if (holding_ && t_held == &lines_) t_held = outer_;
    holding_ = false;
}

// Stops holding first, then writes straight to stderr, even if an outer Held is in effect again.
// Clearing the lines keeps the destructor from writing them twice.
void Held::release() {
    stop();
    for (const std::string& line : lines_) write_line(line);
    lines_.clear();
}

// The lines are discarded for good; the destructor then finds none to write.
void Held::drop() {
    stop();
    lines_.clear();
}

}  // namespace orvell_platform_linux::log
