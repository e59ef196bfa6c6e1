// The second layout's decision and the panel turn's order check.
#include "turn/turn.h"

#include <gtest/gtest.h>

namespace {

using namespace velmar_reader::turn;

// The whole sentence is compared, the size included, so this text fits a book of exactly 100001
// bytes. The refusal and the drop below share it.
const char* const kTooBig =
    "100001 bytes is over the 100000 a second layout may be opened for at idle. Opening one is a parse and a render "
    "with no interruption point in either, measured at 934 to 4,280 ms on the books on this card, and nothing on the "
    "tap path may block for more than 500 ms";
const char* const kUnmeasured =
    "this book's size could not be read, and a book that cannot be measured is treated as a book too big to lay out "
    "twice";

TEST(SecondLayout, AskFollowsStateAndBookSize) {
    const Size land{1680, 1264}, port{1264, 1680};
    // The limit itself still opens: 100000 bytes gives Open and 100001 gives Refuse.
    EXPECT_EQ(ask(Second::none(), land, 100000), (Ask{Ask::Open, land, {}}));
    EXPECT_EQ(ask(Second::none(), land, 1), (Ask{Ask::Open, land, {}}));
    EXPECT_EQ(ask(Second::none(), land, 100001), (Ask{Ask::Refuse, {0, 0}, kTooBig}));
    // Size 0 stands for a size that could not be read. It is under the limit, yet it is refused,
    // with a reason of its own.
    EXPECT_EQ(ask(Second::none(), land, 0), (Ask{Ask::Refuse, {0, 0}, kUnmeasured}));
    // A layout that is owed is made in the size the state carries, here port, and not in the size
    // passed in. A book over the limit drops the debt instead of refusing.
    EXPECT_EQ(ask(Second::owes(port), land, 5000), (Ask{Ask::LayOutAgain, port, {}}));
    EXPECT_EQ(ask(Second::owes(port), land, 100001), (Ask{Ask::Drop, {0, 0}, kTooBig}));
    // Once the layout is made, refused or given up, the size no longer matters: unreadable, small
    // and too big all lead to Nothing.
    for (Second s : {Second::laid_out(port), Second::refused(), Second::given_up()}) {
        for (std::uint64_t size : {0ull, 10ull, 100001ull}) EXPECT_EQ(ask(s, land, size).kind, Ask::Nothing);
    }
    EXPECT_EQ(ask(Second::none(), land, 10).debug(), "Open((1680, 1264))");
    EXPECT_EQ(Ask{}.debug(), "Nothing");
    EXPECT_EQ(ask(Second::none(), land, 0).debug(), "Refuse(\"" + std::string(kUnmeasured) + "\")");
}

// With a relayout the order is position, panel, an optional frame, layout, back, page. Again may
// end a turn early, and a turn with no relayout needs just the panel and a frame. The faulty rows
// each break one rule and expect its message.
TEST(TurnOrder, KeptThePosition) {
    using S = Step;
    struct Case {
        std::vector<S> steps;
        const char* problem;  // nullptr: sound
    } cases[] = {
        {{S::Position, S::Panel, S::Layout, S::Back, S::Page}, nullptr},
        {{S::Position, S::Panel, S::Frame, S::Layout, S::Back, S::Page}, nullptr},
        {{S::Panel, S::Frame}, nullptr},
        {{S::Position, S::Panel, S::Again}, nullptr},
        {{S::Position, S::Panel, S::Layout, S::Back, S::Again}, nullptr},
        {{S::Panel, S::Position, S::Layout, S::Back, S::Page},
         "the position was taken after the surface changed shape"},
        {{S::Panel}, "the turn drew no frame"},
        {{S::Position, S::Frame}, "the turn never turned the panel"},
        {{S::Panel, S::Again, S::Frame}, "the turn went on after it had given itself up"},
        {{S::Panel, S::Layout, S::Back, S::Page}, "the book was laid out again with no position taken first"},
        {{S::Position, S::Panel, S::Layout, S::Page},
         "the book was laid out again and the position was never put back"},
        {{S::Position, S::Panel, S::Layout, S::Back}, "the relayout put no page on the glass"},
        {{S::Position, S::Panel, S::Layout, S::Frame, S::Back, S::Page},
         "the relayout went in front of the frame the turn answers with"},
        {{S::Position, S::Panel, S::Back, S::Layout, S::Page},
         "the position was put back before the relayout, which then moved it"},
        {{S::Position, S::Panel, S::Layout, S::Page, S::Back}, "the page went down before the position was put back"},
        {{S::Position, S::Panel, S::Page, S::Again}, "the turn gave up before the relayout and drew a page anyway"},
        {{S::Position, S::Panel, S::Frame}, "the turn laid nothing out and moved the position anyway"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh Order, because did() adds to the steps already recorded.
        Order o;
        for (S s : c.steps) o.did(s);
        const auto got = o.kept_the_position();
        // The null case is split off because a std::string must not be built from a null pointer.
        if (c.problem)
            EXPECT_EQ(got, std::optional<std::string>(c.problem)) << o.as_words();
        else
            EXPECT_EQ(got, std::nullopt) << o.as_words();
    }
    Order o{{S::Position, S::Panel, S::Layout, S::Back, S::Page}};
    EXPECT_EQ(o.as_words(), "position, panel, layout, back, page");
}

}  // namespace
