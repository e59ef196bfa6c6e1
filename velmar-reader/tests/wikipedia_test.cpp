// Encyclopedia look-up: requests, addresses, the answers as text, wrapping
// and paging, and fetches through a stand-in helper that answers, fails,
// hangs or is killed, with the answer cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "details/details.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "orvell_formats/sha256.h"
#include "wikipedia/article.h"
#include "wikipedia/fetch.h"

namespace fs = std::filesystem;
namespace wp = velmar_reader::wikipedia;
namespace details = velmar_reader::details;
using namespace std::chrono_literals;

// References are decoded once, so "&amp;amp;" ends as "&amp;" and not as a bare ampersand. Inline
// tags turn into spaces, which is why "t<b>w</b>o" comes out as "t w o", while a "<" that opens no
// tag stays.
TEST(Details, MarkupSizesAndWrapping) {
    EXPECT_EQ(details::strip_markup("&amp;amp; &#233; a & b <P>one</p><p>t<b>w</b>o x < y"),
              "&amp; &#233; a & b\n\none\n\nt w o x < y");
    EXPECT_EQ(details::strip_markup("<br/><div class=\"x\"></div>"), "");
    EXPECT_TRUE(details::synopsis("<p></p><br>").empty());
    EXPECT_EQ(details::synopsis("<p>one</p><p>two</p>"),
              (std::vector<details::Line>{{"one", false}, {"", false}, {"two", false}}));
    // A word longer than the width is cut: 130 letters at 58 a line give 58, 58 and 14. The flag
    // is true on a line that continues the one before it.
    const auto cut = details::wrap(std::string(130, 'x'), 58);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[2], (details::Line{std::string(14, 'x'), true}));
    // The width counts characters, not bytes. "ééé" is six bytes long, yet it fits whole in a
    // width of 5.
    EXPECT_EQ(details::wrap("ab cd ééé", 5), (std::vector<details::Line>{{"ab cd", false}, {"ééé", true}}));
    // Size 0 gives an empty text, not "0 bytes".
    for (auto [n, t] : std::initializer_list<std::pair<std::uint64_t, std::string>>{
             {0, ""}, {999, "999 bytes"}, {1234, "1.2 KB"}, {1999999, "1.9 MB"}}) {
        EXPECT_EQ(details::file_size(n), t);
    }
    // The format is empty here, so it gets no line and four lines are left.
    details::Facts f{1234, "en", "book", "/x", ""};
    EXPECT_EQ(
        details::lines_of(f),
        (std::vector<details::Line>{
            {"Language: en", false}, {"File Name: book", false}, {"Path: /x", false}, {"File Size: 1.2 KB", false}}));
}

TEST(Wikipedia, RequestsAndAddresses) {
    // make_request returns either a request or a message. Both are folded into one string, and the
    // "msg:" prefix keeps a refusal from passing for a phrase.
    auto phrase = [](std::string_view t, bool whole = false) {
        auto r = wp::make_request(t, whole);
        return std::holds_alternative<wp::Request>(r) ? std::get<wp::Request>(r).phrase
                                                      : "msg:" + std::get<wp::Message>(r).text;
    };
    // Punctuation and spaces are trimmed from the ends first, and nothing is left of this
    // selection.
    EXPECT_EQ(phrase("  ?!.,  "), "msg:Select a word or phrase first.");
    EXPECT_EQ(phrase("\u201CParis\u201D,"), "Paris");
    EXPECT_EQ(phrase("New \t\n  York"), "New York");
    // A whole-article request keeps the phrase's closing dot, since it is part of the title.
    EXPECT_EQ(phrase("Washington, D.C.", true), "Washington, D.C.");
    EXPECT_EQ(phrase(std::string(512, 'a')), std::string(512, 'a'));
    EXPECT_EQ(phrase(std::string(513, 'a')), "msg:Select a shorter phrase for Wikipedia.");
    // Each UTF-8 byte is encoded on its own, so "é" becomes %C3%A9. Letters, "-" and "~" pass
    // unchanged.
    EXPECT_EQ(wp::encode("a b-é~"), "a%20b-%C3%A9~");
    EXPECT_EQ(wp::address("https://x/", {"New York", false}), "https://x/api/rest_v1/page/summary/New%20York");
    EXPECT_EQ(wp::address("https://x/", {"D.C.", true}), "https://x/w/rest.php/v1/page/D.C./html");
}

// The text keeps what a reader would read: paragraphs are parted by one blank line, and notes,
// menus, scripts and figures go together with their contents.
TEST(Wikipedia, ArticleText) {
    EXPECT_EQ(wp::article_text("<p>One</p><p>Two</p>"), "One\n\nTwo");
    // The self-closing sup must not swallow the C after it. The "<p>" inside the script starts no
    // paragraph, and the inner figure's end must not end the outer one, or the g would show.
    EXPECT_EQ(wp::article_text("<body><p>A<sup>[1]</sup> <nav><style>x</style>menu</nav>B<sup/>C</p>"
                               "<script>var a = '<p>';</script><figure><figure>f</figure>g</figure>D</body>"),
              "A BC\n\nD");
    // A ">" inside a quoted attribute does not close the tag.
    EXPECT_EQ(wp::article_text("<p title=\"a>b\">kept</p>"), "kept");
    // A comment or tag that never closes drops everything after it and keeps the text before.
    EXPECT_EQ(wp::article_text("<p>before<!-- never closed <p>after"), "before");
    EXPECT_EQ(wp::article_text("<p>x <a href='y"), "x");
    // The four references before the bar all decode to é, a leading plus sign included. Those
    // after it stay as written: no digits, a wrong digit, a surrogate, and a number with too many
    // digits although its value is 233.
    EXPECT_EQ(wp::article_text("&#233;&#xE9;&#X+e9;&#+233;|&#;&#12a;&#xD800;&#0000000000233;"),
              "éééé|&#;&#12a;&#xD800;&#0000000000233;");
}

TEST(Wikipedia, ParsingAnswers) {
    const wp::Request summary{"Paris", false}, whole{"Paris", true};
    auto msg = [](const std::variant<wp::Answer, wp::Message>& v) {
        return std::holds_alternative<wp::Message>(v) ? std::get<wp::Message>(v).text : "(answer)";
    };
    EXPECT_EQ(std::get<wp::Answer>(wp::parse(summary, "{\"title\":\"Paris\",\"extract\":\"Capital.\\nCity.\"}")),
              (wp::Answer{"Paris", "Capital.\nCity.", false}));
    // An answer without a title takes the phrase that was asked for. Spaces after the JSON are
    // accepted, but other text after it is not.
    EXPECT_EQ(std::get<wp::Answer>(wp::parse(summary, "{\"extract\":\"x\"}  ")).title, "Paris");
    EXPECT_EQ(msg(wp::parse(summary, "{\"extract\":\"  \"}")), "No Wikipedia article was found for this phrase.");
    EXPECT_EQ(msg(wp::parse(summary, "{} x")), "Wikipedia returned an unreadable answer.");
    EXPECT_EQ(msg(wp::parse(summary, "\xff")), "Wikipedia returned unreadable text.");
    EXPECT_EQ(msg(wp::parse(whole, "<div>x</div>")), "Wikipedia returned an unreadable article.");
    EXPECT_EQ(msg(wp::parse(whole, "<body><script>x</script></body>")), "This article has no readable text.");
    // This text has no body either, so getting the size message shows that the length is checked
    // first.
    EXPECT_EQ(msg(wp::parse(whole, std::string(wp::kMaxAnswer + 1, ' '))),
              "This article is too large to load on the reader.");
}

TEST(Wikipedia, WrappingAndPaging) {
    // Ten pixels a byte.
    const wp::Measure measure = [](std::string_view s) { return 10.0 * static_cast<double>(s.size()); };
    // A width of 70 holds seven bytes, exactly "one two". Blank lines in a row, also those with
    // only spaces, shrink to one.
    EXPECT_EQ(wp::wrap("one two three\n\n  \nfour", measure, 70),
              (std::vector<std::string>{"one two", "three", "", "four"}));
    // A word too long for a line is cut every four bytes, and its rest "ij" shares a line with the
    // next word.
    EXPECT_EQ(wp::wrap("abcdefghij k", measure, 40), (std::vector<std::string>{"abcd", "efgh", "ij k"}));
    // A width too narrow for one character still takes one, so wrapping always moves forward.
    EXPECT_EQ(wp::wrap("x", measure, 5), std::vector<std::string>{"x"});

    EXPECT_EQ(wp::lines_per_card_page(1680, false), 10u);
    EXPECT_EQ(wp::lines_per_card_page(1680, true), 28u);
    EXPECT_EQ(wp::lines_per_card_page(300, true), 1u);

    auto page = wp::Page::loading("Paris", false);
    EXPECT_EQ(page.text, "Loading Wikipedia\u2026");
    std::string text;
    for (int i = 0; i < 25; ++i) text += "line" + std::to_string(i) + "\n";
    page.finish(wp::Answer{"Paris", text, false});
    page.rewrap(1264, 1680, measure);
    // 25 paragraphs with blank lines between: 49 lines, 10 a page.
    EXPECT_EQ(page.lines.size(), 49u);
    EXPECT_EQ(page.page_count(), 5u);
    EXPECT_FALSE(page.step(-1));
    // A step past the end stops at the last page, here 4, and still returns true because the page
    // changed. Where nothing can move, step returns false.
    EXPECT_TRUE(page.step(7));
    EXPECT_EQ(page.page, 4u);
    EXPECT_FALSE(page.step(1));
    // A taller page holds more lines only for whole articles; a shorter one
    // keeps the page as far as it exists.
    page.rewrap(1264, 600, measure);
    EXPECT_EQ(page.page, 4u);
    page.step(-1);
    page.rewrap(1680, 1264, measure);
    EXPECT_EQ(page.page, 3u);
    page.finish(wp::Message{"Offline."});
    // A failure keeps the title of the look-up. Setting wrapped_width back to 0 marks the old
    // lines as no longer fitting the text.
    EXPECT_EQ(page.title, "Paris");
    EXPECT_FALSE(page.loaded);
    EXPECT_EQ(page.wrapped_width, 0u);
}

namespace {

// The members are built in the order they are declared: the folder first, then TMPDIR pointing
// into it, then the fetch. The scratch folders therefore lie inside the test's own folder.
struct FetchRig {
    orvell_testing::TempDir dir;
    orvell_testing::ScopedEnv tmp{"TMPDIR", dir.path.string().c_str()};
    wp::Fetch fetch{dir.path / "cache", "https://wiki.test/"};
    fs::path log = dir.path / "log";

    explicit FetchRig(const std::string& script) {
        // The helper logs its first two arguments and its size limit, one line a start, and then
        // runs the case's script. The script writes its answer to "$3".
        const fs::path helper = dir.file(
            "velmar-opds", "#!/bin/sh\necho \"$1 $2 $VELMAR_OPDS_FEED_MAX\" >> " + log.string() + "\n" + script);
        fs::permissions(helper, fs::perms::owner_all);
        fetch.helper = {helper.string(), {}};
    }
    // Polls until there is an outcome or the guard time runs out. In the second case it returns
    // the empty outcome, which message() prints as "(not a message)".
    wp::Outcome wait() {
        wp::Outcome o;
        (void)orvell_testing::within(
            orvell_testing::kGuard,
            [&] {
                o = fetch.poll();
                return !std::holds_alternative<std::monostate>(o);
            },
            5ms);
        return o;
    }
    // Each start of the helper logs one line, so the line breaks count the starts.
    int runs() const {
        const std::string s = orvell_testing::slurp(log);
        return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    }
};

std::string message(const wp::Outcome& o) {
    return std::holds_alternative<wp::Message>(o) ? std::get<wp::Message>(o).text : "(not a message)";
}

}  // namespace

TEST(WikipediaFetch, AnswersAreFetchedOnceAndCached) {
    FetchRig rig("printf '{\"title\":\"Paris\",\"extract\":\"Capital of France.\"}' > \"$3\"\n");
    const wp::Request paris{"Paris", false};
    // The cache is empty, so start returns no outcome and the answer has to be polled for.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rig.fetch.start(paris)));
    // The path is taken while the helper runs, because the folder is removed by the time the
    // answer is in.
    const fs::path scratch = rig.fetch.scratch_dir();
    EXPECT_EQ(fs::status(scratch).permissions() & fs::perms::all, fs::perms::owner_all);
    auto got = rig.wait();
    ASSERT_TRUE(std::holds_alternative<wp::Answer>(got)) << message(got);
    EXPECT_EQ(std::get<wp::Answer>(got).text, "Capital of France.");
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_EQ(orvell_testing::slurp(rig.log), "fetch https://wiki.test/api/rest_v1/page/summary/Paris 2097152\n");

    // The second time the cache answers and no helper starts.
    auto again = rig.fetch.start(paris);
    // A cached answer comes straight from start, with nothing to poll for.
    ASSERT_TRUE(std::holds_alternative<wp::Answer>(again));
    EXPECT_EQ(rig.runs(), 1);
    // Without the cache file it fetches again.
    fs::remove(rig.dir.path / "cache" /
               orvell_formats::sha256::hex("https://wiki.test/api/rest_v1/page/summary/Paris"));
    rig.fetch.start(paris);
    rig.wait();
    EXPECT_EQ(rig.runs(), 2);
}

TEST(WikipediaFetch, TheCacheKeepsEightEntries) {
    FetchRig rig("printf '{\"extract\":\"x\"}' > \"$3\"\n");
    const fs::path cache = rig.dir.path / "cache";
    fs::create_directories(cache);
    orvell_testing::put(cache / "leftover.part", "x");
    // The entries are from 100 down to 93 hours old, so old0 is the oldest. The new answer is the
    // ninth entry and pushes out old0 alone.
    for (int i = 0; i < 8; ++i) {
        const fs::path entry = cache / orvell_formats::sha256::hex("old" + std::to_string(i));
        orvell_testing::put(entry, "{}");
        fs::last_write_time(entry, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
    }
    rig.fetch.start({"New", false});
    ASSERT_TRUE(std::holds_alternative<wp::Answer>(rig.wait()));
    int entries = 0;
    // A cache file is named by a SHA-256 in hex, which is 64 characters long. Files with other
    // names, such as leftover.part, are neither counted here nor removed by the fetch.
    for (const auto& e : fs::directory_iterator(cache)) entries += e.path().filename().string().size() == 64;
    EXPECT_EQ(entries, 8);
    EXPECT_FALSE(fs::exists(cache / orvell_formats::sha256::hex("old0")));
    EXPECT_TRUE(fs::exists(cache / orvell_formats::sha256::hex("old1")));
    EXPECT_TRUE(fs::exists(cache / "leftover.part"));
}

TEST(WikipediaFetch, FailuresBecomeTheirMessages) {
    // The message depends on how the helper ended and on what it wrote to standard error. The case
    // with 2097153 bytes is one byte over the size limit.
    struct Case {
        std::string script, message;
    } cases[] = {
        {"echo 'velmar-opds: not on a network' >&2; exit 1\n", "Offline. Connect to Wi-Fi to look up Wikipedia."},
        {"echo 'HTTP 404' >&2; exit 22\n", "No Wikipedia article was found for this phrase."},
        {"kill -9 $$\n", "Wikipedia could not be reached. Check Wi-Fi and try again."},
        {"exit 0\n", "Wikipedia's answer could not be read."},
        {"head -c 2097153 /dev/zero > \"$3\"\n", "Wikipedia's answer could not be read."},
        {"printf 'not json' > \"$3\"\n", "Wikipedia returned an unreadable answer."},
    };
    for (const auto& c : cases) {
        FetchRig rig(c.script);
        rig.fetch.start({"Paris", false});
        EXPECT_EQ(message(rig.wait()), c.message) << c.script;
        // No failure may be kept, or the next look-up would get it from the cache. The cache
        // folder must be missing or empty.
        EXPECT_FALSE(fs::exists(rig.dir.path / "cache") && !fs::is_empty(rig.dir.path / "cache")) << c.script;
    }
    // 2097150 spaces and two braces make exactly 2097152 bytes. The answer is accepted at that
    // size, and being empty JSON it is reported as no article found.
    FetchRig exact("head -c 2097150 /dev/zero | tr '\\0' ' ' > \"$3\"; printf '{}' >> \"$3\"\n");
    exact.fetch.start({"Paris", false});
    EXPECT_EQ(message(exact.wait()), "No Wikipedia article was found for this phrase.");

    FetchRig missing("");
    missing.fetch.helper.program = "/nonexistent/velmar-opds";
    // A helper that cannot be started is reported by start itself, and the fetch is left idle.
    EXPECT_EQ(message(missing.fetch.start({"Paris", false})), "Wikipedia could not start its network helper.");
    EXPECT_FALSE(missing.fetch.busy());
}

TEST(WikipediaFetch, CancelAndRestartStopTheHelperAndItsChildren) {
    // Each helper appends its child's number as one line (one write), so the
    // second helper neither empties nor replaces the first's.
    FetchRig rig("sleep 60 & echo $! >> \"$(dirname \"$3\")/../grandchildren\"\nwait\n");
    // A last line without its line break may still be half written, so it is skipped and not read
    // as a process number.
    const auto grandchildren = [&] {
        std::vector<pid_t> pids;
        std::ifstream in(rig.dir.path / "grandchildren");
        for (std::string line; std::getline(in, line);)
            if (!in.eof()) pids.push_back(static_cast<pid_t>(std::stol(line)));
        return pids;
    };
    rig.fetch.start({"First", false});
    const fs::path scratch = rig.fetch.scratch_dir();
    // The first helper's child must be running before the restart, or its end would prove nothing.
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] { return !grandchildren().empty(); }, 5ms));
    // A new look-up discards the first, helper and scratch folder alike.
    rig.fetch.start({"Second", false});
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_TRUE(rig.fetch.busy());
    rig.fetch.cancel();
    EXPECT_FALSE(rig.fetch.busy());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rig.fetch.poll()));
    // The first helper's child, and the second's if it got that far.
    const auto pids = grandchildren();
    ASSERT_FALSE(pids.empty());
    // Stopping only the shell would leave its sleep running, so the child itself is checked. It
    // has ended when its stat file is gone or its state, which follows the name in brackets, is Z:
    // dead but not yet collected by its parent.
    for (pid_t grandchild : pids) {
        std::string line;
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard,
            [&] {
                std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
                return !std::getline(stat, line) || line.find(") Z") != std::string::npos;
            },
            10ms))
            << line;
    }

    // A helper that never ends is stopped at the time limit.
    FetchRig hung("sleep 60\n");
    // The limit is set before the start and is far below the helper's 60 seconds, so only the
    // limit can end the wait this soon.
    hung.fetch.time_limit = 200ms;
    hung.fetch.start({"Paris", false});
    EXPECT_EQ(message(hung.wait()), "Wikipedia could not be reached. Check Wi-Fi and try again.");
}
