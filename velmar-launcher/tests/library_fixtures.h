// Books, pictures and programs the launcher library's tests and benchmarks
// build for themselves.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace launcher_test {

// A ZIP archive of stored members, in the given order.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members);

struct Meta {
    std::string title;
    std::string author;
    std::string series;  // empty: none
    std::optional<std::uint32_t> index;
    std::string description;
};

// A small EPUB 2 with that metadata (and, when given, a PNG cover).
std::string epub(const Meta& meta, const std::string& cover_png = {});
// A copy of a real EPUB with its title and creator replaced and calibre's
// series metas added; every other member kept as it is.
std::string epub_variant(const std::filesystem::path& real, const Meta& meta);

// A binary grey PGM of that size, every pixel `grey`.
std::string pgm(std::uint32_t width, std::uint32_t height, std::uint8_t grey = 128);

// The reader of this tree, and the stand-in that hangs, fails or writes
// garbage (tests/data/standin-reader).
std::filesystem::path reader_program();
std::filesystem::path standin_program();
std::filesystem::path testdata();

// The process is gone or only a zombie waiting for its reaper.
bool has_ended(int pid);

// Sets a file's modification time (seconds since the epoch).
void set_mtime(const std::filesystem::path& path, std::int64_t seconds);

// The folders the reader's engine needs on this machine (Noto Serif, a
// hyphenation dictionary, stylesheets, card and state folders), and the
// variables that point at them, set in this process for its children.
class ReaderWorld {
public:
    ReaderWorld();
    ~ReaderWorld();
    static bool usable();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A clock the tests move by hand.
struct FakeClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    void advance(std::chrono::seconds s) { now += s; }
};

// Calls poll until it says the work is done or the guard passes (real
// children take real time: the cover maker runs at the lowest priority, and
// on a machine busy with other work it gets little of it); the number of
// true answers.
template <class Poll, class Busy>
int drive(Poll&& poll, Busy&& busy, std::chrono::seconds deadline = std::chrono::minutes(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    int trues = 0;
    do {
        if (poll()) ++trues;
        if (!busy()) break;
        struct timespec ts {
            0, 5'000'000
        };
        nanosleep(&ts, nullptr);
    } while (std::chrono::steady_clock::now() < end);
    if (poll()) ++trues;
    return trues;
}

}  // namespace launcher_test
