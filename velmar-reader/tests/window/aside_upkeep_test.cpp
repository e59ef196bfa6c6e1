// The second layout's upkeep on a real book, with the memory figures
// given by the test.
#include "reading/aside_upkeep.h"

#include <deque>
#include <fstream>

#include "page_path_fixture.h"

namespace {

using namespace page_path;
using orvell_testing::said;
using velmar_reader::turn::Second;

// Available memory answers in turn (the last one repeats); resident grows
// by 20000 kB a call.
struct Memory {
    // The list must hold at least one figure, because the probe reads its front without checking.
    std::deque<std::uint64_t> available;
    // The step is added before the answer is given, so the first call answers 100000 and the
    // second 120000.
    std::uint64_t resident = 80000;
    // Both functions keep a pointer to this object, so it has to outlive the probe made from it.
    app::MemoryProbe probe() {
        return {[this] {
                    const std::uint64_t v = available.front();
                    if (available.size() > 1) available.pop_front();
                    return v;
                },
                [this] { return resident += 20000; }};
    }
};

struct Upkeep : Reader {
    Second state;
    // This path is separate from the document the base class opens. A test can point it at another
    // file while the engine keeps the sample.
    std::string book = (reader_test::books() / "sample-pandoc.epub").string();
    Upkeep() : Reader(reader_test::books() / "sample-pandoc.epub") {}
    // The memory is taken by reference, so figures used up by one call are gone for the next one.
    // The result says whether the call did or reported anything: a refusal counts, while a later
    // call that finds it already refused returns false.
    bool tend(Memory& memory, std::string_view where = app::kIdleSlot) {
        return app::tend_the_aside(*doc, view, state, book, std::nullopt, where, kH, kW, "Noto Serif", memory.probe());
    }
};

TEST(AsideUpkeep, NothingOnADeviceThatCannotTurn) {
    PAGE_PATH_NEEDS_WORLD();
    Upkeep u;
    u.view.can_auto_rotate = false;
    // Memory is ample here, so only the rotation flag can be what stops the work.
    Memory m{{1000000}};
    // Starts as true so that the false below can only come from the call.
    bool did = true;
    auto lines = said([&] { did = u.tend(m); });
    EXPECT_FALSE(did);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(u.state, Second::none());
}

TEST(AsideUpkeep, OpensOnlyWithTheReserveAndTheBudgetAvailable) {
    PAGE_PATH_NEEDS_WORLD();
    {
        Upkeep u;
        // The two amounts add up to 131072 + 24576 = 155648, so this is one kB short. The last
        // block of this test starts at exactly 155648 and is let through.
        Memory m{{155647}};
        std::vector<std::string> lines = said([&] { EXPECT_TRUE(u.tend(m)); });
        EXPECT_EQ(lines, std::vector<std::string>{
                             "velmar-reader: no second layout of this book: 155647 kB available is under the 131072 kB "
                             "residency reserve plus the 24576 kB second-layout budget. Every quarter turn lays the "
                             "book out again, which is what this reader did before round 58c."});
        EXPECT_EQ(u.state, Second::refused());
        lines = said([&] { EXPECT_FALSE(u.tend(m)); });
        EXPECT_TRUE(lines.empty()) << "refused holds until the next park";
    }
    {
        Upkeep u;
        // Zero is taken as having no figure at all, not as a very small one, so the message
        // differs from the one above.
        Memory m{{0}};
        auto lines = said([&] { EXPECT_TRUE(u.tend(m)); });
        EXPECT_NE(line_starting(lines,
                                "no second layout of this book: cannot measure available memory for a second "
                                "layout. "),
                  "");
        EXPECT_EQ(u.state, Second::refused());
    }
    {
        Upkeep u;
        // The second figure is read after the layout is built. By then only the 131072 reserve has
        // to be left, so 150000 is enough although it could not have opened one.
        Memory m{{155648, 150000}};
        auto lines = said([&] { EXPECT_TRUE(u.tend(m, app::kParkedWait)); });
        EXPECT_EQ(u.state, Second::laid_out({kH, kW}));
        EXPECT_EQ(line_starting(lines, "layout memory"),
                  "velmar-reader: layout memory: RSS 100000 -> 120000 kB, marginal 20000 kB; available 155648 -> "
                  "150000 kB");
        const std::string open = line_starting(lines, "a second layout of this book is open at 1680x1264, ");
        // The time taken varies from run to run, so only the text before and after the number is
        // compared.
        EXPECT_TRUE(
            open.ends_with(" ms in the parked wait, with the reopen latency bound, with 150000 kB available "
                           "and 120000 kB resident. A quarter turn is now a page render."))
            << open;
        // It is really there: the engine trades the two layouts.
        EXPECT_TRUE(u.doc->swap_aside());
        EXPECT_TRUE(u.doc->swap_aside());
    }
}

TEST(AsideUpkeep, ReleasedAtOnceWhenTheReserveIsNotLeft) {
    PAGE_PATH_NEEDS_WORLD();
    Upkeep u;
    // The first figure is enough to open, but the one read afterwards is a single kB under the
    // reserve, so the layout just built is closed again.
    Memory m{{200000, 131071}};
    auto lines = said([&] { EXPECT_TRUE(u.tend(m)); });
    EXPECT_EQ(line_starting(lines, "optional"),
              "velmar-reader: optional layout released: 131071 kB available is below the 131072 kB reserve");
    EXPECT_EQ(u.state, Second::refused());
    EXPECT_FALSE(u.doc->swap_aside()) << "the second layout was closed";
}

TEST(AsideUpkeep, LaidOutAgainAfterARetypesetWithoutOpeningAnother) {
    PAGE_PATH_NEEDS_WORLD();
    Upkeep u;
    Memory m{{400000}};
    said([&] { ASSERT_TRUE(u.tend(m)); });
    ASSERT_EQ(u.state, Second::laid_out({kH, kW}));
    // The state is set by hand to what a retypeset leaves behind: the layout is still open but has
    // to be laid out again.
    u.state = Second::owes({kH, kW});
    Memory none{{0}};  // a new open would be refused for want of a figure
    auto lines = said([&] { EXPECT_TRUE(u.tend(none)); });
    const std::string again = line_starting(lines, "the second layout of this book is laid out again at 1680x1264, ");
    EXPECT_TRUE(again.ends_with(" ms in the idle slot")) << again;
    EXPECT_EQ(u.state, Second::laid_out({kH, kW}));

    lines = said([&] { app::give_back_the_aside(*u.doc, u.state); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: the second layout of this book is given back with the "
                                              "panel"});
    EXPECT_EQ(u.state, Second::none());
    EXPECT_FALSE(u.doc->swap_aside());
    // With the state already at none, giving back a second time does nothing and says nothing.
    lines = said([&] { app::give_back_the_aside(*u.doc, u.state); });
    EXPECT_TRUE(lines.empty());
}

TEST(AsideUpkeep, ABookTooBigIsRefusedOnceOrDroppedWhenOwing) {
    PAGE_PATH_NEEDS_WORLD();
    orvell_testing::TempDir dir;
    const fs::path big = dir / "big.epub";
    // One byte over the limit of 100000. The temporary stream closes at the end of the statement,
    // so the full size is on disk before it is measured. The content is no real book, which does
    // not matter because only the path changes.
    std::ofstream(big) << std::string(100001, 'x');
    Upkeep u;
    u.book = big.string();
    Memory m{{400000}};
    auto lines = said([&] { EXPECT_TRUE(u.tend(m)); });
    EXPECT_NE(line_starting(lines,
                            "no second layout of this book: 100001 bytes is over the 100000 a second layout "
                            "may be opened for at idle."),
              "");
    EXPECT_EQ(u.state, Second::refused());
    lines = said([&] { EXPECT_FALSE(u.tend(m)); });
    EXPECT_TRUE(lines.empty());

    // The same size ends differently when a layout is owed: the state becomes given_up rather than
    // refused, and the message promises another at the next park.
    u.state = Second::owes({kH, kW});
    lines = said([&] { EXPECT_TRUE(u.tend(m)); });
    const std::string dropped =
        line_starting(lines, "the second layout of this book owes a layout the idle slot may not pay: 100001 bytes");
    EXPECT_TRUE(dropped.ends_with(". It is given back, and the next park builds another.")) << dropped;
    EXPECT_EQ(u.state, Second::given_up());
}

}  // namespace
