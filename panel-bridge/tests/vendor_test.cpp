// The plug-in check: boards, digests, and which copy of the library the
// entry points come from.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>

#include <filesystem>

#include "orvell_platform/fd.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "standin_digest.h"
#include "vendor.h"

namespace {

namespace fs = std::filesystem;
using namespace panel_bridge;
using orvell_platform::UniqueFd;

TEST(BridgeVendor, TheTwoBoardsByTheirModelStrings) {
    struct Case {
        std::string_view model;
        std::optional<Board> want;
    };
    const std::vector<Case> cases = {
        {std::string_view("reMarkable 2.0\0", 15), Board::Remarkable2},
        {"reMarkable 2.0", Board::Remarkable2},
        {std::string_view("reMarkable Tatsu\0", 17), Board::PaperPure},
        {std::string_view("reMarkable 2.0\0\0", 16), std::nullopt},
        {std::string_view("reMarkable 1.0\0", 15), std::nullopt},
        {"reMarkable 2.0\n", std::nullopt},
        {"Generic i.MX board", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(board_of(c.model), c.want) << c.model;
}

TEST(BridgeVendor, TheDigestIsTheWholeFilesSha256) {
    orvell_testing::TempDir dir;
    // Across the read buffer's edge, and empty.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{65536}, std::size_t{200001}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
        const auto path = dir.file("blob", bytes);
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        auto got = digest_of(fd.get());
        ASSERT_TRUE(got);
        auto want = orvell_testing::run("sha256sum " + orvell_testing::sh(path.string()) + " | cut -c1-64");
        ASSERT_TRUE(want);
        EXPECT_EQ(*got + "\n", *want) << size;
    }
    // The digest the test build accepts is the stand-in's as it lies on disk.
    UniqueFd standin(::open(PANEL_BRIDGE_STANDIN, O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(digest_of(standin.get()).value_or(""), PANEL_BRIDGE_STANDIN_DIGEST);
}

TEST(BridgeVendor, EntryPointsComeFromTheVerifiedCopyOnly) {
    // The stand-in exports them under the names the bridge looks for.
    auto symbols = orvell_testing::run(std::string("nm -D --defined-only ") + PANEL_BRIDGE_STANDIN);
    ASSERT_TRUE(symbols);
    for (const char* s : {kInstanceSymbol, kSyncSymbol, kScreenModeSymbol, kModeItemMetaSymbol, kFramebufferMetaSymbol})
        EXPECT_NE(symbols->find(std::string(" ") + s + "\n"), std::string::npos) << s;

    UniqueFd fd(::open(PANEL_BRIDGE_STANDIN, O_RDONLY | O_CLOEXEC));
    auto handle = load_verified(fd.get());
    ASSERT_TRUE(handle) << handle.error().text();
    auto entry = resolve_entry_points(*handle);
    ASSERT_TRUE(entry) << entry.error().text();
    EXPECT_EQ(*entry->ui_screen_mode, 4);
    EXPECT_EQ(entry->ui_screen_mode, ::dlsym(*handle, kScreenModeSymbol));
    // Asking by path gets the same object: nothing loads twice.
    void* by_path = ::dlopen(PANEL_BRIDGE_STANDIN, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(by_path, *handle);
    if (by_path) ::dlclose(by_path);
    EXPECT_TRUE(no_other_copy(*handle));

    // Through a library that only depends on it, the same names resolve,
    // but to an object the handle does not name.
    void* shim = ::dlopen(PANEL_BRIDGE_SHIM, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(shim, nullptr) << ::dlerror();
    ASSERT_NE(::dlsym(shim, kInstanceSymbol), nullptr);
    auto through = resolve_entry_points(shim);
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().text(),
              std::string(kInstanceSymbol) + " does not lie in the verified vendor display library");
    ::dlclose(shim);

    // A library without them.
    void* other = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(resolve_entry_points(other).error().text(),
              std::string("the vendor display library has no ") + kInstanceSymbol);
    ::dlclose(other);
}

TEST(BridgeVendor, ASecondCopyInTheProcessIsFound) {
    orvell_testing::TempDir dir;
    UniqueFd fd(::open(PANEL_BRIDGE_STANDIN, O_RDONLY | O_CLOEXEC));
    auto handle = load_verified(fd.get());
    ASSERT_TRUE(handle);
    // The same bytes under another name are another object.
    const fs::path copy = dir.path / "scenegraph" / "libqsgepaper.so";
    fs::create_directories(copy.parent_path());
    fs::copy_file(PANEL_BRIDGE_STANDIN, copy);
    void* second = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr) << ::dlerror();
    ASSERT_NE(second, *handle);
    auto one = no_other_copy(*handle);
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().text(), copy.string() + " is a second copy of the vendor display library");
    ::dlclose(second);
    EXPECT_TRUE(no_other_copy(*handle));
}

TEST(BridgeVendor, AFileThatIsNoLibraryDoesNotLoad) {
    orvell_testing::TempDir dir;
    const auto path = dir.file("libqsgepaper.so", "not a library");
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    auto handle = load_verified(fd.get());
    ASSERT_FALSE(handle);
    EXPECT_TRUE(handle.error().text().starts_with("the verified vendor display library would not load: "))
        << handle.error().text();
}

// A descriptor number an earlier load used, given again to another file,
// loads that file: the loader is not handed the earlier one by its name.
TEST(BridgeVendor, ANumberAnEarlierLoadUsedLoadsTheFileItNowNames) {
    UniqueFd first(::open(PANEL_BRIDGE_STANDIN, O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(load_verified(first.get()));
    const int number = first.get();
    first = UniqueFd();
    orvell_testing::TempDir dir;
    const auto path = dir.file("libqsgepaper.so", "not a library");
    UniqueFd other(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(other);
    if (other.get() != number) {
        ASSERT_EQ(::dup3(other.get(), number, O_CLOEXEC), number);
        other = UniqueFd(number);
    }
    auto again = load_verified(number);
    ASSERT_FALSE(again) << "the earlier file came back";
    EXPECT_TRUE(again.error().text().starts_with("the verified vendor display library would not load: "))
        << again.error().text();
}

}  // namespace
