/*
 * Checks the log of sittings that append_session_in keeps in sessions.read, and the arithmetic and
 * wording behind reading speed. The log tests plant a file or a folder in a temporary place,
 * append a sitting, then compare the bytes on disk and the messages caught by said. The Speed
 * tests touch no files and work on plain values.
 */
#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_records/speed.h"
#include "orvell_records/stats.h"
#include "orvell_records/store.h"

namespace store = orvell_records::store;
namespace speed = orvell_records::speed;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

const std::string header =
    "# velmar-linux reader: one line a sitting, oldest first.\n"
    "# session=STARTED PAGES SECONDS, where STARTED is UTC seconds. A line\n"
    "# with two numbers and no start is one written before this record\n"
    "# carried one. Delete this file to start the week again.\n";

// A log of exactly `size` bytes made of whole numbered lines.
std::string log_of_size(std::size_t size) {
    // Each line is 24 bytes, so 65536 bytes take 2731 lines (65544) and the resize cuts the last
    // one short. Its final byte is then overwritten, so the log still ends in a line end. The size
    // must be at least 1, because back() needs a character.
    std::string out;
    for (int i = 0; out.size() < size; ++i) out += "session=" + std::to_string(1700000000 + i) + " 1 30\n";
    out.resize(size);
    out.back() = '\n';
    return out;
}

}  // namespace

TEST(SessionsLog, FirstSittingMakesTheFolderAndTheHeader) {
    TempDir d;
    auto dir = d / "a/b";
    EXPECT_EQ(header.size(), 250u);
    // A sitting with no pages and no seconds leaves no trace, not even the folder.
    store::append_session_in(dir, {std::nullopt, 0, 0});
    EXPECT_FALSE(fs::exists(dir));
    store::append_session_in(dir, {1700000000, 12, 600});
    // Without a start the line has two numbers; 3 pages in 0 seconds is still worth keeping.
    store::append_session_in(dir, {std::nullopt, 3, 0});
    EXPECT_EQ(slurp(dir / "sessions.read"), header + "session=1700000000 12 600\nsession=3 0\n");
    // The statistics read back exactly what was written.
    auto back = orvell_records::stats::sittings_of(slurp(dir / "sessions.read"));
    EXPECT_EQ(back, (std::vector<store::Sitting>{{1700000000, 12, 600}, {std::nullopt, 3, 0}}));
}

TEST(SessionsLog, ShortensOnlyPastTheLimit) {
    TempDir d;
    auto path = d / "sessions.read";
    // The limit is strict and is tested before the append: 65536 bytes are left alone and grow to
    // 65550 without a message.
    const std::string at_limit = log_of_size(65536);
    put(path, at_limit);
    EXPECT_TRUE(said([&] { store::append_session_in(d.path, {5, 1, 2}); }).empty());
    EXPECT_EQ(slurp(path), at_limit + "session=5 1 2\n");

    const std::string over = log_of_size(65537);
    put(path, over);
    auto lines = said([&] { store::append_session_in(d.path, {6, 1, 2}); });
    // The kept part starts after the first line end at or after 32768 bytes
    // before the end, and the header is among what was let go.
    std::size_t cut = over.find('\n', over.size() - 32768) + 1;
    std::string kept = over.substr(cut);
    EXPECT_LT(kept.size(), 32768u);
    EXPECT_EQ(slurp(path), kept + "session=6 1 2\n");
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: " + path.string() +
                                              " had passed 65536 bytes, so the oldest sittings in it were let go and "
                                              "the newest " +
                                              std::to_string(kept.size()) + " bytes kept."});
    EXPECT_FALSE(fs::exists(path.string() + ".new"));

    // A log whose last 32768 bytes hold no line end keeps nothing.
    put(path, std::string(70000, 'x'));
    store::append_session_in(d.path, {7, 1, 2});
    EXPECT_EQ(slurp(path), "session=7 1 2\n");
}

TEST(SessionsLog, FailuresAreSaid) {
    TempDir d;
    // A plain file stands where the folder should be, so making the folder fails. The system's own
    // words sit mid-message, which is why only its two ends are compared.
    put(d / "file", "x");
    auto lines = said([&] { store::append_session_in(d / "file", {1, 1, 1}); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: cannot make " + (d / "file").string() + ": "));
    EXPECT_TRUE(lines[0].ends_with(". This sitting will not be remembered."));

    fs::create_directories(d / "sessions.read");
    lines = said([&] { store::append_session_in(d.path, {1, 1, 1}); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: cannot open " + (d / "sessions.read").string() + ": "));
}

TEST(Speed, TurnsCountAtMostFiveMinutes) {
    speed::Speed s;
    // The gaps count as 299, 300 and 300 seconds, 899 together; the day-long one is cut to five
    // minutes but its page still counts.
    s.turned(299);
    s.turned(300);
    s.turned(86400);
    EXPECT_EQ(s, (speed::Speed{3, 899, 0, false}));
}

TEST(Speed, TimeLeftTexts) {
    // The rows sit on the edges of the wording: singular against plural, and whole hours, which
    // drop the minutes.
    struct Case {
        std::uint64_t minutes;
        const char* text;
    } cases[] = {
        {0, "less than a minute left"}, {1, "1 min left"},         {59, "59 mins left"},       {60, "1 hr left"},
        {61, "1 hr 1 min left"},        {65, "1 hr 5 mins left"},  {119, "1 hr 59 mins left"}, {120, "2 hrs left"},
        {125, "2 hrs 5 mins left"},     {181, "3 hrs 1 min left"},
    };
    for (auto& k : cases) EXPECT_EQ(speed::remaining(k.minutes), k.text) << k.minutes;
    EXPECT_EQ(speed::tenths(0), "0.0");
    EXPECT_EQ(speed::tenths(123), "12.3");
    // The total comes first, then the finished count: 300 / 7 is rounded down to 42.
    EXPECT_EQ((speed::Roll{7, 3}.finished_percent()), 42u);
    // More finished than the total stops at 100, and an empty roll gives 0 instead of dividing by
    // zero.
    EXPECT_EQ((speed::Roll{2, 5}.finished_percent()), 100u);
    EXPECT_EQ((speed::Roll{0, 0}.finished_percent()), 0u);
    // Multiplying this count by 100 in 64 bits would overflow; the true share is just under 50 and
    // rounds down.
    EXPECT_EQ((speed::Roll{UINT64_MAX, UINT64_MAX / 2}.finished_percent()), 49u);
}
