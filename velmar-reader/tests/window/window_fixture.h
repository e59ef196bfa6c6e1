// A reader window in the test process's toolkit host, on a 1264 x 1680
// frame, with the helpers the window tests share.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "window/reader_window.h"

namespace velmar_reader::readerui::testing {

// The root's conditional children by number, as the window names them.
inline const std::vector<std::string>& child_names() {
    // A child's position here is its number in the window test's expected sets, so the order is
    // part of those tests' meaning: 0 is BookmarkCorner, 34 LookupLine, 57 MessageDialog.
    // Inserting a name in the middle shifts the numbers after it and turns the sets there wrong
    // without a compile error; a name added at the end leaves them valid.
    static const std::vector<std::string> names = {"BookmarkCorner",
                                                   "ChromeTopPanel",
                                                   "ChromeBottomPanel",
                                                   "HeaderText",
                                                   "FooterText",
                                                   "ProgressTrack",
                                                   "ProgressFill",
                                                   "ClockText",
                                                   "StatusRule",
                                                   "BatterySlot",
                                                   "BackControl",
                                                   "RotateButton",
                                                   "LightButton",
                                                   "AaButton",
                                                   "GearButton",
                                                   "MoreButton",
                                                   "ChromeTopRule",
                                                   "ChromeBottomRule",
                                                   "ProgressText",
                                                   "BackToPageButton",
                                                   "PageSlider",
                                                   "ChapterButton",
                                                   "AnnotationsButton",
                                                   "SearchButton",
                                                   "RotationSheet",
                                                   "LightSheet",
                                                   "FontSheet",
                                                   "FontFaceList",
                                                   "AdvancedTextSheet",
                                                   "MarginsSheet",
                                                   "LookupChevron",
                                                   "WikiFooterText",
                                                   "WikiFooterArea",
                                                   "LookupNextArea",
                                                   "LookupLine",
                                                   "LookupPagingBar",
                                                   "LookupSinglePageBar",
                                                   "LookupSinglePageRule",
                                                   "NoteCard",
                                                   "CardTabStripArea",
                                                   "CardTabFirst",
                                                   "CardTabSecond",
                                                   "CardTabStrip",
                                                   "SelectionPopup",
                                                   "SelectionHandleStart",
                                                   "SelectionHandleEnd",
                                                   "AskDialog",
                                                   "ContentsSheet",
                                                   "SearchSheet",
                                                   "SheetPagingBar",
                                                   "NoteEditor",
                                                   "Keyboard",
                                                   "MoreMenu",
                                                   "SettingsScreen",
                                                   "DetailsScreen",
                                                   "StatsScreen",
                                                   "NotYetNotice",
                                                   "MessageDialog"};
    return names;
}

// gtest builds a new fixture object for each test, so frame and window start afresh while the
// toolkit host is shared by the process. That is why SetUp has to attach this object's frame and
// TearDown has to give the host back without it.
class WindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 1264;
    static constexpr int kHeight = 1680;

    // A failed ASSERT here returns at once, and gtest then skips the test body but still runs
    // TearDown. The bodies can therefore use w() without checking that the window exists.
    void SetUp() override {
        auto& host = velmar_ui::toolkit::harness::host();
        // The host draws straight into frame_'s memory, so the vector must not be resized while
        // attached. Width and last value are equal: rows lie back to back, as pixel() assumes.
        ASSERT_TRUE(host.attach_frame({frame_.data(), kWidth, kHeight, kWidth}));
        auto made = ReaderWindow::create();
        ASSERT_TRUE(made) << made.error().text();
        window_.emplace(std::move(*made));
    }
    void TearDown() override {
        // The window goes while its frame is still attached, and the frame's memory is a member
        // that outlives both calls.
        window_.reset();
        velmar_ui::toolkit::harness::host().detach_frame();
    }

    // Valid from a successful SetUp until TearDown. Tests that emplace another window get the new
    // one from the next call, while item pointers taken from the old window dangle.
    ReaderWindow& w() { return *window_; }
    velmar_ui::toolkit::Host& host() { return velmar_ui::toolkit::harness::host(); }

    // A child dropped by its condition is deleted when the loop next runs
    // Qt's due work; both helpers run it first.
    QQuickItem* item(const std::string& name) {
        // The search goes through the whole object tree by name and gives null when nothing
        // matches, which the tests read as "condition false". The pointer is borrowed: once the
        // child's condition drops it, a later pass through the loop may delete it.
        host().process();
        return window_->root()->findChild<QQuickItem*>(QString::fromStdString(name));
    }
    // The numbers of the children that exist now (34 counts when it has a
    // row).
    std::set<int> children() {
        std::set<int> out;
        for (std::size_t i = 0; i < child_names().size(); ++i) {
            if (item(child_names()[i])) out.insert(static_cast<int>(i));
        }
        // The name search does not reach the repeated lines, so child 34 is counted separately.
        // Being a set, the result holds 34 once whether the card has one row or three.
        if (lookup_lines() > 0) out.insert(34);
        return out;
    }
    // Instances of child 34, the card's repeated line (the repeater's items
    // are the card's items, not its QObject children).
    int lookup_lines() {
        QQuickItem* card = item("LookupCard");
        if (!card) return 0;
        int n = 0;
        // childItems() lists the visual children, where the repeater puts its lines; the card's
        // other children are there too, hence the test on the name.
        for (QQuickItem* child : card->childItems()) n += child->objectName() == QStringLiteral("LookupLine") ? 1 : 0;
        return n;
    }
    velmar_ui::frame::Damage render() {
        host().process();
        auto damage = host().render();
        // An ASSERT cannot be used in a function that returns a value, so a failed render is
        // recorded and an empty Damage is returned; the calling test carries on from there.
        EXPECT_TRUE(damage) << damage.error().text();
        return damage ? *damage : velmar_ui::frame::Damage{};
    }
    // Takes x from 0 to 1263 and y from 0 to 1679, unchecked; x = 1264 would read the first pixel
    // of the next row. The value is RGB565, so 0x0000 is black and 0xFFFF white.
    std::uint16_t pixel(int x, int y) const { return frame_[static_cast<std::size_t>(y) * kWidth + x]; }

    // Starts black, so white found by a test was painted by a render and is not left over from the
    // allocation.
    std::vector<std::uint16_t> frame_ = std::vector<std::uint16_t>(static_cast<std::size_t>(kWidth) * kHeight, 0);
    std::optional<ReaderWindow> window_;
};

}  // namespace velmar_reader::readerui::testing
