// The C tools' device table (generated from the profile table) finds the
// same device as the C++ programs for the same model file bytes, and holds
// that device's facts.
#include "orvell_platform/device_table.h"

#include <gtest/gtest.h>

#include <string>

#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_testing/files.h"

namespace op = orvell_platform;
using namespace std::string_literals;

namespace {

const op::DeviceProfile* cxx(const std::string& bytes) { return op::profile_for_model(bytes); }
const orvell_device* c(const std::string& bytes) { return orvell_device_for_model(bytes.data(), bytes.size()); }

}  // namespace

TEST(DeviceTable, EveryProfileHasItsEntryWithItsFacts) {
    ASSERT_EQ(op::profile_table().size(), static_cast<std::size_t>(ORVELL_DEVICE_COUNT));
    for (const auto& e : op::profile_table()) {
        const auto& p = *e.profile;
        const orvell_device* d = c(std::string(e.model_string) + '\0');
        ASSERT_NE(d, nullptr) << e.model_string;
        EXPECT_EQ(d->model_id, p.model_id);
        EXPECT_EQ(static_cast<int>(d->panel_kind), static_cast<int>(p.panel_kind));
        EXPECT_EQ(d->has_epdc != 0, op::has_epdc(p.panel_kind)) << e.model_string;
        EXPECT_EQ(static_cast<int>(d->remarkable), static_cast<int>(p.remarkable));
        EXPECT_EQ(static_cast<int>(d->page_buttons), static_cast<int>(p.page_buttons));
        EXPECT_EQ(static_cast<int>(d->cable), static_cast<int>(p.quirks.cable));
    }
    // The quirk the power daemon reads: only the reMarkable 1 learns the
    // cable from its USB controller.
    EXPECT_EQ(c("reMarkable 1.0")->cable, ORVELL_CABLE_USB_CONTROLLER);
    EXPECT_EQ(c("Kobo Libra 2")->cable, ORVELL_CABLE_CHARGER_SUPPLY);
    EXPECT_EQ(c("reMarkable Tatsu")->remarkable, ORVELL_REMARKABLE_PAPER_PURE);
    EXPECT_EQ(std::string_view(ORVELL_CARD_ROOT), op::kCardRoot);
}

TEST(DeviceTable, TheModelFileRuleIsTheProfilesRule) {
    for (std::string s : {"Kobo Libra 2"s, "reMarkable 1.0\0"s, "reMarkable 2.0"s, "reMarkable 2.0\0\0"s,
                          "reMarkable 2.0\n"s, "reMarkable 1.1"s, "Kobo Libra 2 "s, "reMarkable Tatsu2"s,
                          "reMarkable 1.0\0x"s, "remarkable 2.0"s, "reMarkable"s, ""s, "\0"s}) {
        const op::DeviceProfile* want = cxx(s);
        const orvell_device* got = c(s);
        ASSERT_EQ(got == nullptr, want == nullptr) << s;
        if (want) {
            EXPECT_EQ(got->model_id, want->model_id) << s;
        }
    }
}

TEST(DeviceTable, ReadsTheModelFile) {
    orvell_testing::TempDir dir;
    EXPECT_EQ(orvell_device_from_file((dir / "missing").c_str()), nullptr);
    const orvell_device* rm2 = orvell_device_from_file(dir.file("model", "reMarkable 2.0\0"s).c_str());
    ASSERT_NE(rm2, nullptr);
    EXPECT_EQ(rm2->remarkable, ORVELL_REMARKABLE_2);
    EXPECT_FALSE(rm2->has_epdc);
    EXPECT_EQ(orvell_device_from_file(dir.file("empty", "").c_str()), nullptr);
    // A long file names nothing, even when it starts with a model string.
    EXPECT_EQ(orvell_device_from_file(dir.file("long", "reMarkable 2.0" + std::string(300, 'x')).c_str()), nullptr);
}
