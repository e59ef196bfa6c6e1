// The calculator's window built as the program builds it (the generated
// class over Velmar.Calculator), fed by the pad's layout and the engine:
// where its texts sit, which elements exist, how the keys look, and which
// callback a tap reaches.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/calcview.h"
#include "view/window_sync.h"

namespace velmar_calculator {
namespace {

namespace tk = velmar_ui::toolkit;
namespace cv = calcview;

constexpr int kWidth = 1264, kHeight = 1680;

// The one host of the process, at the Kobo Libra 2's portrait size.
struct Host {
    std::unique_ptr<tk::Host> host;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(std::size_t{kWidth} * kHeight, 0xFFFF);
    Host() {
        auto h = tk::Host::create({.width = kWidth, .height = kHeight, .log_tag = "velmar_calculator_tests"});
        if (!h) return;
        host = std::move(*h);
        if (!host->attach_frame({frame.data(), kWidth, kHeight, kWidth})) host.reset();
    }
};

// Made at the first test and dropped before the program's statics go (Qt's
// among them), which a static host would outlive.
std::unique_ptr<Host> the_host;
struct DropHost : ::testing::Environment {
    void TearDown() override { the_host.reset(); }
};
const auto* const drop_host = ::testing::AddGlobalTestEnvironment(new DropHost);

Host& host() {
    if (!the_host) the_host = std::make_unique<Host>();
    return *the_host;
}

// A window with the pad for the whole surface, the engine's first texts and
// every callback counted.
struct CalculatorWindowTest : ::testing::Test {
    std::optional<ui::CalculatorWindow> window;
    ui::CalculatorView view;
    cv::PadLayout pad = *cv::layout(kWidth, kHeight);
    cv::Engine engine;
    std::vector<int> keys;
    int toggled = 0, dismissed = 0, backs = 0;
    std::vector<std::pair<float, float>> levels;

    void SetUp() override {
        ASSERT_TRUE(host().host) << "no toolkit host";
        auto w = ui::CalculatorWindow::create(*host().host);
        ASSERT_TRUE(w) << w.error().text();
        window.emplace(std::move(*w));
        window->on_key_pressed([this](int i) { keys.push_back(i); });
        window->on_light_toggled([this] { ++toggled; });
        window->on_light_dismissed([this] { ++dismissed; });
        window->on_light_changed([this](float b, float w) { levels.emplace_back(b, w); });
        window->on_back_pressed([this] { ++backs; });
        view.title = "Calculator";
        view.has_frontlight = true;
        cv::push_pad(view, pad);
        show();
    }
    void show(int pressed = -1, bool texts = true) {
        if (texts) cv::push_texts(view, engine);
        view.apply(*window);
        cv::push_keys(*window, pad, pressed);
        host().host->process();
        ASSERT_TRUE(host().host->render());
    }
    QQuickItem* item(const char* name) const { return host().host->root()->findChild<QQuickItem*>(name); }
    QRectF box(const char* name) const {
        QQuickItem* i = item(name);
        return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
    }
    std::uint16_t pixel(int x, int y) const {
        return host().frame[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
    }
    void tap(double x, double y) {
        tk::Host& h = *host().host;
        h.pointer_move({x, y});
        h.pointer_press({x, y});
        h.pointer_release({x, y});
        h.pointer_exit();
        h.process();
    }
};

TEST_F(CalculatorWindowTest, TextsSitAboveThePadAndTheMemoryLineComesAndGoes) {
    EXPECT_EQ(box("ExpressionLine"), QRectF(64, 508, 1136, 56));
    EXPECT_EQ(box("Display"), QRectF(64, 570, 1136, 130));
    EXPECT_EQ(item("MemoryLine"), nullptr);
    EXPECT_EQ(item("Display")->property("text").toString(), "0");

    engine.press(cv::Key{calcengine::KeyTag::MemoryStore});
    show();
    ASSERT_NE(item("MemoryLine"), nullptr);
    EXPECT_EQ(box("MemoryLine"), QRectF(632, 139, 568, 52));
    EXPECT_EQ(item("MemoryLine")->property("text").toString(), "M 0");
    engine.press(cv::Key{calcengine::KeyTag::MemoryClear});
    show();
    EXPECT_EQ(item("MemoryLine"), nullptr);
}

TEST_F(CalculatorWindowTest, AnErrorShowsSmallerInTheSameBoxAndLongTextsEndInAnEllipsis) {
    EXPECT_EQ(item("Display")->property("font").value<QFont>().pixelSize(), 100);
    for (const char* k : {"9", "÷", "0", "="}) {
        for (const cv::KeyDef& d : cv::key_table())
            if (std::string(d.label) == k) engine.press(d.key);
    }
    show();
    ASSERT_EQ(item("Display"), nullptr);
    ASSERT_NE(item("DisplayError"), nullptr);
    EXPECT_EQ(box("DisplayError"), QRectF(64, 570, 1136, 130));
    EXPECT_EQ(item("DisplayError")->property("font").value<QFont>().pixelSize(), 48);
    EXPECT_EQ(item("DisplayError")->property("text").toString(), "Cannot divide by zero");
    EXPECT_FALSE(item("DisplayError")->property("truncated").toBool());

    // A long expression is cut at its end inside W - 128.
    view.expression_text = std::string(60, '8') + " +";
    show(-1, false);
    EXPECT_TRUE(item("ExpressionLine")->property("truncated").toBool());
    EXPECT_EQ(item("ExpressionLine")->property("elide").toInt(), Qt::ElideRight);
}

// Every key's touch box reaches its key: the outer columns take the
// margins, the first and last rows the bands above and below; taps above
// the pad or on its top rule's band above row 0 reach nothing.
TEST_F(CalculatorWindowTest, EveryTouchBoxReachesItsKeyAndNothingAboveThePad) {
    for (int i = 0; i < cv::kKeys; ++i) {
        const cv::PadKey& k = pad.keys[static_cast<std::size_t>(i)];
        tap(k.hit_x + k.hit_width / 2.0, k.hit_y + k.hit_height / 2.0);
    }
    tap(2, 1003);                // row 1's left margin: "C"
    tap(1262, 1679);             // the bottom right corner: "="
    tap(600, pad.pad_top + 5);   // above row 0's drawn keys: "M+"
    tap(600, pad.pad_top - 30);  // the display: nothing
    std::vector<int> want;
    for (int i = 0; i < cv::kKeys; ++i) want.push_back(i);
    want.insert(want.end(), {4, 23, 1});
    EXPECT_EQ(keys, want);
}

TEST_F(CalculatorWindowTest, TheLightControlAndSheetOnlyWithAFrontLight) {
    EXPECT_EQ(item("HeaderActionLabel")->property("text").toString(), "Light");
    tap(1150, 60);
    EXPECT_EQ(toggled, 1);
    view.light_open = true;
    view.light_brightness = 0.42f;
    view.light_warmth = 0.95f;
    view.light_has_warmth = true;
    show();
    ASSERT_NE(item("LightSheet"), nullptr);
    // The card hangs under "Light", its pointer's tip on the control's centre.
    EXPECT_EQ(box("LightCard"), QRectF(320, 120, 880, 440));
    EXPECT_EQ(box("LightPointerFill"), QRectF(1127, 108, 46, 16));
    EXPECT_EQ(box("LightPointerLine"), QRectF(1127, 108, 46, 16));
    EXPECT_EQ(item("LightPercent")->property("text").toString(), "42%");

    // A tap on the card outside its controls does nothing; a lift at 70 %
    // of the brightness track and the right end button each report both
    // levels.
    tap(1180, 150);
    EXPECT_TRUE(levels.empty());
    const double left = 320 + 40 + 113, y = 120 + 116 + 54;
    tk::Host& h = *host().host;
    h.pointer_move({left + 100, y});
    h.pointer_press({left + 100, y});
    h.pointer_move({left + 574 * 0.7, y});
    h.pointer_release({left + 574 * 0.7, y});
    h.pointer_exit();
    h.process();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(levels[0].first, 0.70f, 1e-4);
    EXPECT_NEAR(levels[0].second, 0.95f, 1e-6);
    EXPECT_EQ(item("LightPercent")->property("text").toString(), "70%");
    view.light_brightness = 0.7f;
    show();
    tap(320 + 40 + 800 - 50, y);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[1].first, 0.71f, 1e-6);
    EXPECT_NEAR(levels[1].second, 0.95f, 1e-6);
    EXPECT_EQ(dismissed, 0);

    // The pad under the sheet takes no tap; beside the card, and on the
    // header's "Light" control, each tap is one dismissal.
    tap(200, 1500);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(dismissed, 1);
    tap(1150, 60);
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(toggled, 1);

    view.has_frontlight = false;
    show();
    EXPECT_EQ(item("LightSheet"), nullptr);
    EXPECT_EQ(item("HeaderActionLabel")->property("text").toString(), "");
    tap(1150, 60);
    EXPECT_EQ(toggled, 1);
    tap(300, 60);
    EXPECT_EQ(backs, 1);
}

// Light: paper keys and the ink "=" key, a pressed key turned over; dark:
// the page black, plain keys black and the "=" key white.
TEST_F(CalculatorWindowTest, KeysLookAsTheirRowsSayInBothModes) {
    const auto corner = [&](int i) {
        const cv::PadKey& k = pad.keys[static_cast<std::size_t>(i)];
        return pixel(k.x + 4, k.y + 4);
    };
    EXPECT_EQ(corner(8), 0xFFFF);
    EXPECT_EQ(corner(23), 0x0000);
    show(8);
    EXPECT_EQ(corner(8), 0x0000);
    show(23);
    EXPECT_EQ(corner(8), 0xFFFF);
    EXPECT_EQ(corner(23), 0xFFFF);  // accent and pressed: a plain key

    view.dark_mode = true;
    show();
    EXPECT_EQ(pixel(10, 300), 0x0000);
    EXPECT_EQ(corner(8), 0x0000);
    EXPECT_EQ(corner(23), 0xFFFF);
    const cv::PadKey& eq = pad.keys[23];
    // The "=" label is black on the white key: some pixels of its middle.
    int dark = 0;
    for (int y = eq.y + eq.height / 2 - 20; y < eq.y + eq.height / 2 + 20; ++y)
        for (int x = eq.x + eq.width / 2 - 20; x < eq.x + eq.width / 2 + 20; ++x) dark += pixel(x, y) == 0 ? 1 : 0;
    EXPECT_GT(dark, 20);
}

}  // namespace
}  // namespace velmar_calculator
