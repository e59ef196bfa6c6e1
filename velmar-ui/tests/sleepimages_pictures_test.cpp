/*
 * Checks how the chosen sleep picture is found: an identifier is read from .orvell-sleep/current
 * and must have a prepared .pgm file of the same name beside it. Whatever does not fit gives an
 * empty result.
 */
#include "velmar_ui/sleepimages_pictures.h"

#include <gtest/gtest.h>

#include "store_tools.h"

namespace si = velmar_ui::sleepimages;
namespace fs = std::filesystem;
using store_tools::put;
using store_tools::TempDir;

TEST(SleepPictures, IdentifierFiles) {
    TempDir d;
    const std::string hex = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";
    ASSERT_EQ(hex.size(), 64u);
    put(d / "ok", hex);
    EXPECT_EQ(si::read_id(d / "ok"), hex);
    // The match is strict: one trailing newline makes 65 bytes and is refused.
    put(d / "newline", hex + "\n");
    EXPECT_FALSE(si::read_id(d / "newline"));
    put(d / "short", hex.substr(1));
    EXPECT_FALSE(si::read_id(d / "short"));
    // Still 64 characters long, so only the "g" can cause the refusal.
    put(d / "not-hex", hex.substr(1) + "g");
    EXPECT_FALSE(si::read_id(d / "not-hex"));
    EXPECT_FALSE(si::read_id(d / "missing"));
    fs::create_directories(d / "folder");
    EXPECT_FALSE(si::read_id(d / "folder"));
}

TEST(SleepPictures, SelectedPicture) {
    TempDir d;
    const fs::path pics = d / "sleep";
    const std::string id(64, 'c');
    EXPECT_FALSE(si::selected(pics));
    put(pics / ".orvell-sleep/current", id);
    EXPECT_FALSE(si::selected(pics));  // no prepared file
    // These bytes are no picture, yet the file is selected: only its presence is tested here.
    put(pics / (".orvell-sleep/" + id + ".pgm"), "anything");
    EXPECT_EQ(si::selected(pics), (si::Selected{id, pics / ".orvell-sleep" / (id + ".pgm")}));

    // Links are never followed into a picture folder.
    fs::create_directory_symlink(pics, d / "linked");
    EXPECT_FALSE(si::selected(d / "linked"));
    fs::create_directories(d / "other");
    // Here the picture folder is real and the link sits one level down; it is refused too.
    fs::create_directory_symlink(pics / ".orvell-sleep", d / "other/.orvell-sleep");
    EXPECT_FALSE(si::selected(d / "other"));
}
