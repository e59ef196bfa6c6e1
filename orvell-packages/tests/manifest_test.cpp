/*
 * Feeds hand-built JSON texts to parse_manifest_for and compares the parsed fields, or the one
 * failure message, with what is expected. One helper writes a file object and another the leading
 * members, and both are joined into a manifest that is valid by default, so a case can break one
 * rule and leave the rest sound. Refusals are reduced to their message text, which lets long
 * tables of cases be compared as strings. No payload, key or archive is involved: digests and
 * sizes are only claims in the text.
 */
#include "orvell_packages/manifest.h"

#include <gtest/gtest.h>

#include "orvell_formats/sha256.h"

namespace {

namespace op = orvell_packages;
using orvell_platform::profile_for_model;

// Parentheses matter here: with braces the string would hold two characters, the one with code 64
// and an 'a', instead of 64 times 'a'.
const std::string kDigest(64, 'a');

// A caller that passes extra replaces size, sha256 and mode together, so it must write out the
// ones it wants to keep. Mode 420 is octal 0644, in decimal because JSON has no octal numbers. The
// path goes in unescaped.
std::string file_json(const std::string& path,
                      const std::string& extra = "\"size\": 3, \"sha256\": \"" + kDigest + "\", \"mode\": 420") {
    return "{\"path\": \"" + path + "\", " + extra + "}";
}

// An app "x" with its executable, plus the given file objects; members
// overridden by replacing "KEY": with a new value through `head`.
std::string app(const std::string& files = "", const std::string& head = "") {
    // The executable comes first, so files passed in start at index 1 of the parsed list. Mode 493
    // is octal 0755, and the size of 1 counts in every total.
    std::string exe = "{\"path\": \"apps/x/bin/app\", \"size\": 1, \"sha256\": \"" + kDigest + "\", \"mode\": 493}";
    // A given head replaces all of these members at once. The default text equals head_with("",
    // ""), so the two must be changed together.
    std::string h = head.empty() ? "\"schema\": 1, \"platform\": \"remarkable-1\", \"id\": \"x\", \"kind\": \"app\", "
                                   "\"version\": \"1.0\", \"build\": 12, \"name\": \"X\", \"description\": \"An app\""
                                 : head;
    return "{" + h + ", \"files\": [" + exe + (files.empty() ? "" : ", " + files) + "]}";
}

// The value is raw JSON, so text needs its own quotes: head_with("id", "7") gives a number,
// head_with("id", "\"X\"") a string. The value "-" drops the member, and a name that matches
// nothing leaves the head unchanged.
std::string head_with(const std::string& member, const std::string& value) {
    std::vector<std::pair<std::string, std::string>> m = {{"schema", "1"},        {"platform", "\"remarkable-1\""},
                                                          {"id", "\"x\""},        {"kind", "\"app\""},
                                                          {"version", "\"1.0\""}, {"build", "12"},
                                                          {"name", "\"X\""},      {"description", "\"An app\""}};
    std::string out;
    for (auto& [k, v] : m) {
        // Skipping before the separator is written keeps a dropped member from leaving a stray
        // comma, which would turn a missing member into a JSON syntax error.
        if (k == member && value == "-") continue;
        out += (out.empty() ? "" : ", ") + ("\"" + k + "\": " + (k == member ? value : v));
    }
    // Category is optional and so not in the list above. The "-" marker has no meaning for it and
    // would be written out as it is.
    if (member == "category") out += ", \"category\": " + value;
    return out;
}

// A null device stands for no particular device; the cases below then expect the platform
// remarkable-1.
std::string error_of(const std::string& text, const orvell_platform::DeviceProfile* device = nullptr) {
    auto m = op::parse_manifest_for(text, device);
    return m ? "ok" : m.error().message;
}

TEST(Manifest, AcceptsAnAppAndKeepsItsBytes) {
    const std::string text = app(file_json("apps/x/Read_Me+1.txt"));
    auto m = op::parse_manifest_for(text, nullptr);
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->id, "x");
    EXPECT_EQ(m->kind, "app");
    EXPECT_EQ(m->build, 12u);
    // The text names no category, so this is the default.
    EXPECT_EQ(m->category, "Tools");
    ASSERT_EQ(m->files.size(), 2u);
    EXPECT_EQ(m->files[1], (op::PayloadFile{3, "apps/x/Read_Me+1.txt", kDigest, 420}));
    // The exact text has to survive parsing, because the identity below is a hash over it and not
    // over the parsed values.
    EXPECT_EQ(m->text, text);
    // Kind, id and build, then the first 16 hex digits of the text's SHA-256.
    EXPECT_EQ(op::package_identity(*m), "app-x-12-" + orvell_formats::sha256::hex(text).substr(0, 16));
    // The 4 bytes are 1 for the executable plus 3 for the text file. The staged name is the
    // caller's argument, not computed again from the manifest.
    EXPECT_EQ(op::summary_line(*m, "app-x-12-abc"),
              "{\"build\":12,\"bytes\":4,\"category\":\"Tools\",\"description\":\"An app\",\"id\":\"x\",\"kind\":"
              "\"app\",\"name\":\"X\",\"staged\":\"app-x-12-abc\",\"version\":\"1.0\"}\n");
}

// Each rule in the order the check makes them; the first failing one names
// the failure.
TEST(Manifest, RefusesEachBrokenRuleWithItsMessage) {
    struct Case {
        std::string text, message;
    };
    // For cases that write their own files list, since app() would always put the executable in.
    const std::string files_head = head_with("", "");
    // Some values sit just past an edge. Build 18446744073709551616 is 2^64, one more than 64 bits
    // hold. Size 805306368 is 768 MiB, and the executable's byte takes the total one over. Size
    // 2^64 - 1 plus that byte would wrap to 0, so a plain sum would let it through. Mode 511 is
    // octal 0777. In the last case the executable's path is listed, but with mode 420, which has
    // no execute bit.
    const std::vector<Case> cases = {
        {"{", "Invalid package manifest"},
        {"[1]", "This package is not compatible with this device"},
        {"7", "This package is not compatible with this device"},
        {app("", head_with("schema", "1.0")), "This package is not compatible with this device"},
        {app("", head_with("schema", "\"1\"")), "This package is not compatible with this device"},
        {app("", head_with("platform", "\"remarkable-2\"")), "This package is not compatible with this device"},
        {app("", head_with("platform", "-")), "This package is not compatible with this device"},
        {app("", head_with("id", "-")), "Missing package text"},
        {app("", head_with("id", "7")), "Missing package text"},
        {app("", head_with("id", "\"\"")), "Invalid package text"},
        {app("", head_with("id", "\"" + std::string(33, 'x') + "\"")), "Invalid package text"},
        {app("", head_with("name", "\"a\\u0007b\"")), "Invalid package text"},
        {app("", head_with("name", "\"a\\u0085b\"")), "Invalid package text"},
        {app("", head_with("name", "\"a\\u007fb\"")), "Invalid package text"},
        {app("", head_with("id", "\"X\"")), "Invalid package identity"},
        {app("", head_with("kind", "\"tool\"")), "Invalid package identity"},
        {app("", head_with("kind", "\"runtime\"")), "Invalid runtime identity"},
        {app("", head_with("build", "0")), "Missing build number"},
        {app("", head_with("build", "-3")), "Missing build number"},
        {app("", head_with("build", "2.5")), "Missing build number"},
        {app("", head_with("build", "18446744073709551616")), "Missing build number"},
        {app("", head_with("description", "\"" + std::string(301, 'd') + "\"")), "Invalid package text"},
        {app("", head_with("category", "\"tools\"")), "Invalid app category"},
        {"{" + files_head + ", \"files\": []}", "Invalid payload list"},
        {"{" + files_head + ", \"files\": {}}", "Invalid payload list"},
        {app(file_json("apps/x/../y")), "Unsafe or duplicate payload path"},
        {app(file_json("apps/x//y")), "Unsafe or duplicate payload path"},
        {app(file_json("apps/x/y/")), "Unsafe or duplicate payload path"},
        {app(file_json("/apps/x/y")), "Unsafe or duplicate payload path"},
        {app(file_json("apps/x/a b")), "Unsafe or duplicate payload path"},
        {app(file_json("apps/y/a")), "Unsafe or duplicate payload path"},
        {app(file_json("apps/x/bin/app")), "Unsafe or duplicate payload path"},
        {app(file_json("apps/x/a", "\"sha256\": \"" + kDigest + "\", \"mode\": 420")), "Missing payload size"},
        {app(file_json("apps/x/a", "\"size\": 805306368, \"sha256\": \"" + kDigest + "\", \"mode\": 420")),
         "Package is too large"},
        {app(file_json("apps/x/a", "\"size\": 18446744073709551615, \"sha256\": \"" + kDigest + "\", \"mode\": 420")),
         "Package is too large"},
        {app(file_json("apps/x/a", "\"size\": 1, \"sha256\": \"" + std::string(64, 'A') + "\", \"mode\": 420")),
         "Invalid payload hash"},
        {app(file_json("apps/x/a", "\"size\": 1, \"sha256\": \"" + std::string(63, 'a') + "\", \"mode\": 420")),
         "Invalid payload hash"},
        {app(file_json("apps/x/a", "\"size\": 1, \"sha256\": \"" + kDigest + "\", \"mode\": 511")),
         "Unsafe payload permissions"},
        {app(file_json("apps/x/a", "\"size\": 1, \"sha256\": \"" + kDigest + "\"")), "Unsafe payload permissions"},
        {app(file_json("apps/x/data") + ", " + file_json("apps/x/data/a")), "Conflicting payload paths"},
        {"{" + files_head + ", \"files\": [" + file_json("apps/x/bin/app") + "]}", "App executable is missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

// Unlike id, where a number is refused, a category that is not text falls back to the default.
// Text outside the known names is still an error, as "tools" shows above.
TEST(Manifest, CategoryDefaultsWhenAbsentOrNotText) {
    for (std::string value : {"7", "null"}) {
        auto m = op::parse_manifest_for(app("", head_with("category", value)), nullptr);
        ASSERT_TRUE(m) << value;
        EXPECT_EQ(m->category, "Tools");
    }
    auto games = op::parse_manifest_for(app("", head_with("category", "\"Games\"")), nullptr);
    ASSERT_TRUE(games);
    EXPECT_EQ(games->category, "Games");
}

TEST(Manifest, SizeAndCountLimits) {
    // 2^64 - 1, the largest build that fits; one more is refused in the table above.
    auto big = op::parse_manifest_for(app("", head_with("build", "18446744073709551615")), nullptr);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->build, 18446744073709551615u);

    // Padding with white space inside the object keeps the JSON valid.
    std::string base = app();
    // Takes off the closing brace, adds the missing spaces and closes again: (n - 1) + (limit - n)
    // + 1 is exactly the limit.
    std::string exact = base.substr(0, base.size() - 1) + std::string(op::kManifestLimit - base.size(), ' ') + "}";
    ASSERT_EQ(exact.size(), op::kManifestLimit);
    EXPECT_EQ(error_of(exact), "ok");
    // Trailing white space is still valid JSON, so only the length can be the reason for this
    // refusal.
    EXPECT_EQ(error_of(exact + " "), "Manifest is too large");

    // Here n counts the whole list including the executable from app(), so the loop adds n - 1
    // files: many(3) lists the executable, f1 and f2.
    auto many = [](int n) {
        std::string files;
        for (int i = 1; i < n; ++i) files += (i > 1 ? ", " : "") + file_json("apps/x/f" + std::to_string(i));
        return app(files);
    };
    // At about 128 bytes an entry this text is roughly a megabyte, so the count limit can only be
    // reached if kManifestLimit leaves room for that.
    EXPECT_EQ(error_of(many(8192)), "ok");
    EXPECT_EQ(error_of(many(8193)), "Invalid payload list");
}

// A runtime needs no apps/ executable, but its files may only go to certain places below the root.
TEST(Manifest, RuntimePlacesAndDevices) {
    const std::string runtime_head =
        "\"schema\": 1, \"platform\": \"remarkable-1\", \"id\": \"orvell\", \"kind\": \"runtime\", "
        "\"version\": \"2\", \"build\": 3, \"name\": \"Orvell\", \"description\": \"Runtime\"";
    auto runtime = [&](const std::string& path) {
        return "{" + runtime_head + ", \"files\": [" + file_json(path) + "]}";
    };
    EXPECT_EQ(error_of(runtime("sync.conf")), "ok");
    EXPECT_EQ(error_of(runtime("bin/orvell")), "ok");
    EXPECT_EQ(error_of(runtime("fonts/a.ttf")), "ok");
    // The name sync.conf must match whole and at the root: neither a longer name that begins with
    // it nor the same name in another directory will do.
    EXPECT_EQ(error_of(runtime("sync.conf.bak")), "Unsafe or duplicate payload path");
    EXPECT_EQ(error_of(runtime("preferences/sync.conf")), "Unsafe or duplicate payload path");
    // The runtime's id as an app is an app like any other.
    const std::string orvell_app =
        "{\"schema\": 1, \"platform\": \"remarkable-1\", \"id\": \"orvell\", \"kind\": \"app\", \"version\": \"1\", "
        "\"build\": 1, \"name\": \"O\", \"description\": \"D\", \"files\": [{\"path\": \"apps/orvell/bin/app\", "
        "\"size\": 1, \"sha256\": \"" +
        kDigest + "\", \"mode\": 493}]}";
    EXPECT_EQ(error_of(orvell_app), "ok");

    const auto* rm2 = profile_for_model("reMarkable 2.0");
    const auto* kobo = profile_for_model("Kobo Libra 2");
    const auto* pure = profile_for_model("reMarkable Tatsu");
    // A null profile would count as no device in the calls below and test other rules, so the test
    // stops here.
    ASSERT_TRUE(rm2 && kobo && pure);
    // The platform in a manifest is not the model's name: a reMarkable 2 takes remarkable-1
    // packages and refuses remarkable-2.
    EXPECT_EQ(error_of(app(), rm2), "ok");
    EXPECT_EQ(error_of(app("", head_with("platform", "\"remarkable-2\"")), rm2),
              "This package is not compatible with this device");
    EXPECT_EQ(error_of(app(), kobo), "This device does not use private-tree packages");
    // The device is judged before the text is parsed, or this would say that the manifest is
    // invalid.
    EXPECT_EQ(error_of("not even JSON", kobo), "This device does not use private-tree packages");
    EXPECT_EQ(error_of(app(), pure), "This package is not compatible with this device");
    EXPECT_EQ(error_of(app("", head_with("platform", "\"remarkable-paper-pure\"")), pure), "ok");
}

// The added newline changes no parsed value, yet the identity differs because it hashes the text.
TEST(Manifest, IdentityFollowsTheBytes) {
    const std::string a = app(), b = app() + "\n";
    auto ma = op::parse_manifest_for(a, nullptr), mb = op::parse_manifest_for(b, nullptr);
    ASSERT_TRUE(ma && mb);
    EXPECT_NE(op::package_identity(*ma), op::package_identity(*mb));
    EXPECT_TRUE(op::is_valid_identity(op::package_identity(*ma)));
}

TEST(Manifest, PathAndIdentityRules) {
    // The vector type is spelled out because a bare list mixing literals and std::string has no
    // single element type to deduce. 240 characters is the longest path taken; 241 is refused
    // below.
    for (std::string p : std::vector<std::string>{"a", "A/b.c", "x_y+z-1/2", std::string(240, 'a')})
        EXPECT_TRUE(op::is_safe_relative_path(p)) << p;
    for (std::string p : std::vector<std::string>{"", "/a", "a/", "a//b", ".", "a/./b", "..", "a/..", "a b", "a\\b",
                                                  "é", std::string(241, 'a')})
        EXPECT_FALSE(op::is_safe_relative_path(p)) << p;
    EXPECT_TRUE(op::is_valid_identity("app-x-12-0123abcd"));
    EXPECT_TRUE(op::is_valid_identity(std::string(128, 'a')));
    // With no dot, slash or capital allowed, an identity is always a single plain path component.
    for (std::string s : std::vector<std::string>{"", "A", "a.b", "a/b", std::string(129, 'a')})
        EXPECT_FALSE(op::is_valid_identity(s)) << s;
}

}  // namespace
