// KOReader's sidecar: where it lies, what the reader reads of it, and edits
// that keep everything else as it was; written files load in a real Lua.
#include "kosidecar/kosidecar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <filesystem>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "sync/sidecar.h"
#include "orvell_records/kosync.h"
#include "orvell_records/store.h"

namespace fs = std::filesystem;
namespace ks = velmar_reader::kosidecar;
using orvell_testing::said;

TEST(KoSidecar, WhereTheSidecarLies) {
    // With the variable unset, each path below must resolve to a place beside the book.
    orvell_testing::ScopedEnv no_root("ORVELL_REMARKABLE_ROOT", nullptr);
    struct Case {
        std::string book, file;
    } cases[] = {
        {"/mnt/onboard/Books/A.epub", "/mnt/onboard/Books/A.sdr/metadata.epub.lua"},
        {"/books/README", "/books/README.sdr/metadata._.lua"},
        {"/books.d/README", "/books.sdr/metadata.d/README.lua"},
        {"/books/trailing.", "/books/trailing.sdr/metadata._.lua"},
        {"rel/B.fb2", "rel/B.sdr/metadata.fb2.lua"},
    };
    // The text after the last dot of the whole path, not just of the file name, becomes the middle
    // of the Lua file's name. "/books.d/README" therefore splits into "/books" and "d/README",
    // giving "/books.sdr/metadata.d/README.lua". With no dot, or nothing after it, "_" stands in
    // for the suffix.
    for (const auto& c : cases) EXPECT_EQ(ks::sidecar_file(c.book).string(), c.file) << c.book;

    // Under the reMarkable root: its docsettings place unless only the
    // local file exists.
    orvell_testing::TempDir dir;
    // Overrides the unset variable while no_root is still alive; the two are destroyed in reverse
    // order, this one first.
    orvell_testing::ScopedEnv root("ORVELL_REMARKABLE_ROOT", dir.path.string().c_str());
    const fs::path book = dir.path / "home/Books/C.epub";
    const fs::path local = dir.path / "home/Books/C.sdr/metadata.epub.lua";
    // relative_path() drops the leading slash. Joining an absolute path with / would discard
    // everything to its left, and the result would be the local file again.
    const fs::path remote = dir.path / "data/apps/koreader/docsettings" / local.relative_path();
    // With neither file present, the docsettings place is the answer, so that is where a new
    // sidecar would go.
    EXPECT_EQ(ks::sidecar_file(book), remote);
    orvell_testing::put(local, "return {\n}\n");
    EXPECT_EQ(ks::sidecar_file(book), local);
    orvell_testing::put(remote, "return {\n}\n");
    // Once both files exist, the docsettings one wins again.
    EXPECT_EQ(ks::sidecar_file(book), remote);
    // A relative book path keeps its sidecar beside the book although the root is still set.
    EXPECT_EQ(ks::sidecar_file("rel/D.epub"), fs::path("rel/D.sdr/metadata.epub.lua"));
}

TEST(KoSidecar, ReadsOnlyTopLevelPositions) {
    struct Case {
        std::string text;
        std::optional<std::string> position;
    } cases[] = {
        {"return {\n    [\"last_xpointer\"] = \"/body/DocFragment[3]/text().0\",\n}\n",
         "/body/DocFragment[3]/text().0"},
        {"return {\n    [\"last_xpointer\"]   =   \"a\\\"b\\nc\\\\d\\qe\" trailing,\n}", "a\"b\nc\\d\\qe"},
        {"return {\n        [\"last_xpointer\"] = \"nested\",\n}\n", std::nullopt},
        {"return {\n    [\"last_xpointer\"] = 12,\n}\n", std::nullopt},
        {"return {\n    [\"last_xpointer\"] = \"never closed,\n}\n", std::nullopt},
        // The last entry decides, even when it is malformed.
        {"    [\"last_xpointer\"] = \"first\",\r\n    [\"last_xpointer\"] = nil,\r\n", std::nullopt},
        {"    [\"last_xpointer\"] = nil,\n    [\"last_xpointer\"] = \"second\",\n", "second"},
    };
    for (const auto& c : cases) EXPECT_EQ(ks::parse(c.text), c.position) << c.text;
    // Exactly four spaces make an entry top-level, so three fail on the next line. Spaces around
    // the equals sign are optional, and the value keeps its trailing comma.
    EXPECT_EQ(ks::top_level_pair("    [\"key\"]=value,"), (std::pair<std::string, std::string>{"key", "value,"}));
    EXPECT_FALSE(ks::top_level_pair("   [\"key\"] = 1"));
}

TEST(KoSidecar, EditsKeepEverythingElse) {
    const std::string old =
        "-- we keep this comment\n"
        "return {\n"
        "    [\"bookmarks\"] = {\n"
        "        [\"last_xpointer\"] = \"inside a bookmark\",\n"
        "    },\n"
        "    [\"cre_dom_version\"] = 20240114,\n"
        "    [\"last_xpointer\"] = \"old\",\n"
        "    [\"doc_path\"] = \"/x.epub\",\n"
        "}";
    // This input lacks percent_finished, has last_xpointer both nested and at top level, and does
    // not end in a line break. The missing key goes in right after "return {", the top-level
    // position is replaced where it stands with its quote escaped, and the bookmark's entry and
    // the bare ending stay.
    const auto edited = ks::edit(old, "new\"pos", 0.5);
    ASSERT_TRUE(edited);
    EXPECT_EQ(*edited,
              "-- we keep this comment\n"
              "return {\n"
              "    [\"percent_finished\"] = 0.5,\n"
              "    [\"bookmarks\"] = {\n"
              "        [\"last_xpointer\"] = \"inside a bookmark\",\n"
              "    },\n"
              "    [\"cre_dom_version\"] = 20240114,\n"
              "    [\"last_xpointer\"] = \"new\\\"pos\",\n"
              "    [\"doc_path\"] = \"/x.epub\",\n"
              "}");
    // Both missing: percent first, then the position; the line end kept.
    EXPECT_EQ(*ks::edit("return {\n}\n", "p", 1),
              "return {\n    [\"percent_finished\"] = 1,\n    [\"last_xpointer\"] = \"p\",\n}\n");
    // An edit needs both a "return {" line and a closing brace; lacking either, it gives no text
    // at all instead of a partial one.
    EXPECT_FALSE(ks::edit("{\n}\n", "p", 1));
    EXPECT_FALSE(ks::edit("return {\n", "p", 1));
    EXPECT_EQ(ks::lua_number(0.1234), "0.1234");
    // Sixteen digits are enough for this double to read back as the same value.
    EXPECT_EQ(ks::lua_number(1.0 / 3.0), "0.3333333333333333");
    // NaN has no numeral in Lua, so it is written as 0 and the file still loads.
    EXPECT_EQ(ks::lua_number(std::nan("")), "0");
}

TEST(KoSidecar, IncompatibleFilesAreLeftAloneAndSaidSo) {
    orvell_testing::TempDir dir;
    const fs::path file = dir.path / "B.sdr/metadata.epub.lua";
    // Against the expected 20240114 these are, in turn: no version, the version twice, another
    // version, the version as a quoted string, and a table without "return". Even a doubled entry
    // with the right number is refused.
    const std::string versions[] = {
        "return {\n    [\"last_xpointer\"] = \"x\",\n}\n",
        "return {\n    [\"cre_dom_version\"] = 20240114,\n    [\"cre_dom_version\"] = 20240114,\n}\n",
        "return {\n    [\"cre_dom_version\"] = 20171225,\n}\n",
        "return {\n    [\"cre_dom_version\"] = \"20240114\",\n}\n",
        "{\n    [\"cre_dom_version\"] = 20240114,\n}\n",
    };
    for (const std::string& body : versions) {
        orvell_testing::put(file, body);
        orvell_platform::Result<ks::Written> written;
        // Leaving the file alone counts as success with its own value, so a caller has to look at
        // the value to learn that nothing was written.
        const auto lines = said([&] { written = ks::write_file(file, dir.path / "B.epub", 0.5, "/p", 20240114); });
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, ks::Written::LeftAlone);
        EXPECT_EQ(orvell_testing::slurp(file), body);
        EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: " + file.string() +
                                                  " has an unknown or incompatible position format; left unchanged to "
                                                  "protect KOReader's annotations. Let KOReader migrate it first."});
    }
    // A version of 0 means there is nothing to compare with or to write, and it is an error,
    // unlike the incompatible files above.
    EXPECT_EQ(ks::write_file(file, "B.epub", 0.5, "/p", 0).error().text(), "the engine supplied no position version");
}

TEST(KoSidecar, NewAndEditedFilesLoadInLua) {
    orvell_testing::TempDir dir;
    orvell_testing::ScopedEnv root("ORVELL_REMARKABLE_ROOT", (dir.path / "rm").string().c_str());
    const fs::path book = dir.path / "Books/Title.epub";
    // The line break, quotes and backslash must survive being escaped on writing and unescaped on
    // reading.
    const std::string position = "/body/DocFragment[2]/p[3]/text().7\nwith \"quotes\" and \\";
    velmar_reader::sync::sidecar_write(book, position, 4, 9, 20240114);
    // Neither place had a file: the new one is under the root's docsettings.
    const fs::path file = dir.path / "rm/data/apps/koreader/docsettings" /
                          (dir.path / "Books/Title.sdr").relative_path() / "metadata.epub.lua";
    // The test makes no folder under the root, so the write has to create the whole chain itself.
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ks::read_file(file), position);
    const std::string text = orvell_testing::slurp(file);
    // A new file carries the version from the start; write_file leaves a sidecar without one
    // unchanged.
    EXPECT_TRUE(text.starts_with("-- " + file.string() +
                                 "\nreturn {\n    [\"cre_dom_version\"] = 20240114,\n    [\"doc_path\"] = "));

    // A second write edits in place of rewriting.
    velmar_reader::sync::sidecar_write(book, "/second", 9, 9, 20240114);
    EXPECT_EQ(ks::read_file(file), "/second");
    // One occurrence shows that the old position was replaced and no second entry was added.
    EXPECT_EQ(orvell_testing::count(orvell_testing::slurp(file), "last_xpointer"), 1);
    EXPECT_FALSE(fs::exists(file.parent_path() / ".metadata.epub.lua.new"));

    // The skip stands this late so that the checks above still run on a machine without Lua.
    if (!orvell_testing::have("lua5.4")) GTEST_SKIP() << "lua5.4 is not installed";
    velmar_reader::sync::sidecar_write(book, position, 2, 8, 20240114);
    // The path is quoted twice, for two readers: lua_quote makes it a Lua string, then sh makes
    // the whole script one shell word.
    const auto lua = orvell_testing::run(
        "lua5.4 -e " +
        orvell_testing::sh("local t = dofile(" + ks::lua_quote(file.string()) +
                           ") io.write(t.last_xpointer, '|', t.percent_finished, '|', t.cre_dom_version)"));
    ASSERT_TRUE(lua);
    EXPECT_EQ(*lua, position + "|" + ks::lua_number(orvell_records::kosync::percent_of(2, 8)) + "|20240114");
}

TEST(KoSidecar, OfferedOnlyWhenNewerThanTheReadersOwnState) {
    orvell_testing::TempDir dir;
    orvell_testing::ScopedEnv no_root("ORVELL_REMARKABLE_ROOT", nullptr);
    const fs::path book = dir.path / "E.epub";
    const fs::path data = dir.path / "data";
    fs::create_directories(data);
    const fs::path file = ks::sidecar_file(book);
    // Sets the access and modification times to a whole second, so the order of two files does not
    // depend on how fast the test runs.
    auto age = [](const fs::path& p, time_t when) {
        struct utimbuf t {
            when, when
        };
        ASSERT_EQ(::utime(p.c_str(), &t), 0) << p;
    };
    using velmar_reader::sync::sidecar_ahead;
    EXPECT_FALSE(sidecar_ahead(book, data));  // no sidecar
    orvell_testing::put(file, "return {\n    [\"last_xpointer\"] = \"/theirs\",\n}\n");
    EXPECT_EQ(sidecar_ahead(book, data), "/theirs");  // no state of our own
    orvell_records::store::save_in(data, book.string(), "/ours", true, {});
    // Ages whatever save_in put in the folder, so the test need not know the names of the store's
    // files.
    for (const auto& e : fs::directory_iterator(data)) age(e.path(), 1700000000);
    age(file, 1700000000);
    EXPECT_FALSE(sidecar_ahead(book, data));  // the same second is not later
    age(file, 1700000001);
    // One second later than the reader's own state is enough to be offered.
    EXPECT_EQ(sidecar_ahead(book, data), "/theirs");
}
