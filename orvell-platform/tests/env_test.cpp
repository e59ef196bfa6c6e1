/*
 * Checks how environment variables are read as text, bytes and paths, and that the table of known
 * names has no duplicates.
 */
#include "orvell_platform/env.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <set>

namespace env = orvell_platform::env;

TEST(Env, TextRefusesBrokenBytesThatPathsKeep) {
    ::setenv("ORVELL_TEST_VALUE", "caf\xc3\xa9", 1);
    EXPECT_EQ(env::text("ORVELL_TEST_VALUE"), "caf\xc3\xa9");
    ::setenv("ORVELL_TEST_VALUE", "/run/\xff", 1);
    // The byte 0xff never occurs in UTF-8, so text gives none while bytes and path keep it.
    EXPECT_EQ(env::text("ORVELL_TEST_VALUE"), std::nullopt);
    EXPECT_EQ(env::bytes("ORVELL_TEST_VALUE"), "/run/\xff");
    EXPECT_EQ(env::path("ORVELL_TEST_VALUE")->native(), "/run/\xff");
    ::setenv("ORVELL_TEST_VALUE", "", 1);
    // Set but empty is a value; only unset is none.
    EXPECT_EQ(env::text("ORVELL_TEST_VALUE"), "");
    ::unsetenv("ORVELL_TEST_VALUE");
    EXPECT_EQ(env::bytes("ORVELL_TEST_VALUE"), std::nullopt);
}

TEST(Env, TableNamesEachVariableOnce) {
    std::set<std::string_view> seen;
    for (const auto& v : env::table()) EXPECT_TRUE(seen.insert(v.name).second) << v.name;
    EXPECT_TRUE(seen.count("ORVELL_IDLE_WORK_LOCK"));
    EXPECT_TRUE(seen.count("VELMAR_POWER_INHIBIT_FILE"));
}
