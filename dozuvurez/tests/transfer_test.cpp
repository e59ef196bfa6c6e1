/*
 * Checks open_file_stream with both kinds of content, a path and a stream handed in by the
 * application, and then parse_file_time. The stream tests run a coroutine on a test Runtime, read
 * through drain() and compare the bytes; what the reading task did beyond that is seen through log
 * lines held by a Capture, which has to exist before the work starts. wait_finished() bridges the
 * gap between the stream's end and the reader's last line.
 */
#include "dozuvurez/model/transfer.h"

#include <gtest/gtest.h>

#include "dozuvurez/util/log.h"
#include "orvell_platform/text.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "runtime.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using namespace dozuvurez::model::transfer;
using rt::Task;

namespace {

// The i / 4096 term shifts each 4096-byte block by one, so neighbouring blocks differ and a
// swapped or repeated one shows up. Byte 0 is 0; byte 4096 is (28672 + 1) & 0xff, which is 1.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
    return s;
}

// Reads until next() gives nothing, which is the end of the stream. In **c the first star opens
// the optional, the second reaches the bytes.
Task<std::string> drain(ByteStream& s, std::size_t* chunks = nullptr) {
    std::string out;
    while (auto c = co_await s.next()) {
        out += **c;
        if (chunks) ++*chunks;
    }
    co_return out;
}

// Waits for the reading task's last line.
Task<void> wait_finished(const log::Capture& cap) {
    // A coroutine's pause is its own, so the guard is spelt out here.
    const auto guard = std::chrono::steady_clock::now() + orvell_testing::kGuard;
    while (cap.count("Finished reading file content") == 0 && std::chrono::steady_clock::now() < guard)
        co_await rt::sleep(10ms);
    // Reports a reader that did not finish within the guard, instead of hanging. It is an EXPECT
    // because ASSERT contains a plain return, which a coroutine may not use.
    EXPECT_NE(cap.count("Finished reading file content"), 0);
}

}  // namespace

TEST(FileStreams, PathContentGivesEveryByteInOrder) {
    test::Runtime run;
    orvell_testing::TempDir dir;
    std::string data = pattern(2 * 1024 * 1024);
    auto big = dir.file("big.bin", data);
    auto empty = dir.file("empty.bin", "");
    log::Capture cap;
    // Captures nothing: the strings are copied into the coroutine's own frame, and cap outlives it
    // because block_on returns after it is done.
    run.block_on([](rt::Executor ex, std::string big, std::string empty, std::string data,
                    const log::Capture& cap) -> Task<void> {
        auto s = open_file_stream(ex, FileContent::path(big));
        std::size_t chunks = 0;
        EXPECT_EQ(co_await drain(*s, &chunks), data);
        // 2 MiB in at least four chunks, so 512 KiB or less on average: the file is not handed
        // over in one piece.
        EXPECT_GE(chunks, 4u);
        co_await wait_finished(cap);
        EXPECT_EQ(cap.count("Finished reading file content (2097152 bytes)"), 1u);
        EXPECT_EQ(cap.count("Reading file content from path: " + orvell_platform::text::quoted(big)), 1u);

        auto e = open_file_stream(ex, FileContent::path(empty));
        EXPECT_EQ(co_await drain(*e), "");
    }(run.executor(), big.string(), empty.string(), data, cap));
    EXPECT_EQ(cap.count("Finished reading file content (0 bytes)"), 1u);
}

TEST(FileStreams, MissingFileEndsWithoutChunks) {
    test::Runtime run;
    log::Capture cap;
    // Opening still gives a stream; the failure shows as an immediate end and one error in the
    // log.
    std::string got = run.block_on([](rt::Executor ex) -> Task<std::string> {
        auto s = open_file_stream(ex, FileContent::path("/nonexistent/dozuvurez/file"));
        co_return co_await drain(*s);
    }(run.executor()));
    EXPECT_EQ(got, "");
    auto errors = cap.find("Failed to open \"/nonexistent/dozuvurez/file\": ", static_cast<int>(log::Level::Error));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(errors[0].target, "dozuvurez::model::transfer");
}

TEST(FileStreams, DroppingTheStreamStopsTheReader) {
    test::Runtime run;
    orvell_testing::TempDir dir;
    // Forty reads' worth: a reader that ignored the drop would report the full size and fail the
    // last check.
    const std::size_t size = 40 * kReadSize;
    auto big = dir.file("big.bin", pattern(size));
    log::Capture cap;
    run.block_on([](rt::Executor ex, std::string big, const log::Capture& cap) -> Task<void> {
        auto s = open_file_stream(ex, FileContent::path(big));
        auto first = co_await s->next();
        EXPECT_TRUE(first);
        s.reset();
        co_await wait_finished(cap);
    }(run.executor(), big.string(), cap));
    auto done = cap.find("Finished reading file content (");
    ASSERT_EQ(done.size(), 1u);
    // stoull stops at the space before "bytes", so the rest of the message does no harm.
    std::uint64_t count = std::stoull(done[0].message.substr(std::string("Finished reading file content (").size()));
    // At most the chunks in the channel, the one taken, the one the reader
    // held when the stream went, and one more read.
    EXPECT_LE(count, (kChunksAhead + 3) * kReadSize);
    EXPECT_LT(count, size);
}

TEST(FileStreams, AppStreamPassesThrough) {
    test::Runtime run;
    log::Capture cap;
    std::string got = run.block_on([]() -> Task<std::string> {
        // Four places hold both sends without waiting. The sender must then go, or drain() would
        // wait for a third chunk for ever.
        auto [tx, rx] = rt::channel<Bytes>(4);
        tx.try_send(make_bytes("ab"));
        tx.try_send(make_bytes("cd"));
        { auto gone = std::move(tx); }
        auto ex = co_await rt::asio::this_coro::executor;
        auto s = open_file_stream(ex, FileContent::stream(std::make_unique<ChannelStream>(std::move(rx))));
        co_return co_await drain(*s);
    }());
    EXPECT_EQ(got, "abcd");
    EXPECT_EQ(cap.count("Reading file content via byte stream from application"), 1u);
    EXPECT_EQ(cap.count("Reading file content from path"), 0u);
    EXPECT_EQ(cap.count("Finished reading"), 0u);
}

TEST(FileTimes, Rfc3339) {
    // An offset is subtracted to reach UTC: 10:20:30 at +02:00 and 03:50:30 at -04:30 are both
    // 08:20:30. A fraction becomes nanoseconds, so .5 is 500000000. nullopt marks text that must
    // be refused.
    struct Case {
        const char* text;
        std::optional<FileTime> want;
    };
    // 2024-05-01T08:20:30Z is 1714551630.
    const Case cases[] = {
        {"2024-05-01T10:20:30.5+02:00", FileTime{1714551630, 500000000}},
        {"2024-05-01T08:20:30Z", FileTime{1714551630, 0}},
        {"2024-05-01t08:20:30z", FileTime{1714551630, 0}},
        {"2024-05-01T03:50:30.123456789-04:30", FileTime{1714551630, 123456789}},
        {"1969-12-31T23:59:59Z", FileTime{-1, 0}},
        {"2024-02-29T00:00:00Z", FileTime{1709164800, 0}},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T10:20:30", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T10:20:30.Z", std::nullopt},
        {"2024-05-01T10:20:30Zjunk", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count covers this text alone: one warning if
        // refused, none if parsed.
        log::Capture cap;
        EXPECT_EQ(parse_file_time(c.text), c.want) << c.text;
        EXPECT_EQ(cap.count("Could not parse file timestamp "), c.want ? 0u : 1u) << c.text;
    }
    log::Capture cap;
    // The quote inside the text must come out escaped in the warning.
    parse_file_time("a\"b");
    auto w = cap.find("Could not parse file timestamp \"a\\\"b\": ", static_cast<int>(log::Level::Warn));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].target, "dozuvurez::model::transfer");
}
