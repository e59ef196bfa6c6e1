/*
 * Checks the saved list of catalogues from three sides: the tab-separated file that holds it, the
 * rules for addresses and names, and the commit of a form into a list. The file tests load
 * catalogues.tab from a temporary directory, mostly inside said, which hands back the lines logged
 * meanwhile, so the list and the complaints can be compared together. A load that meets trouble
 * logs it and still returns a list, while a save returns an error text, or nothing when it worked.
 * Committing returns a new list or a sentence for the user and leaves the list it was given as it
 * was. The tests share no state.
 */
#include "features/catalogues/opds/catalogues.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "features/catalogues/opds/get_books.h"

namespace {

using namespace velmar_launcher::opds;
using orvell_testing::said;

TEST(Catalogues, HeaderIsExact) {
    // save_catalogues puts this text at the head of the file, so a change to its wording has to be
    // matched by these numbers.
    EXPECT_EQ(catalogues_header.size(), 401u);
    EXPECT_EQ(std::count(catalogues_header.begin(), catalogues_header.end(), '\n'), 11);
    EXPECT_NE(catalogues_header.find("#   name  url\n"), std::string_view::npos);
}

TEST(Catalogues, MissingFileGivesTheShippedListAndRoundTrips) {
    orvell_testing::TempDir dir;
    // Neither data nor sub exists yet. Loading treats that as a normal first start and logs
    // nothing; saving later has to create both directories.
    auto data = dir / "data/sub";
    std::vector<Catalogue> list;
    EXPECT_TRUE(said([&] { list = load_catalogues(data); }).empty());
    EXPECT_EQ(list, default_catalogues());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "Standard Ebooks");
    EXPECT_TRUE(list[0].url.ends_with("/feeds/opds/all?query=the&per-page=48"));

    // Tabs separate the fields and newlines end the records, so inside a field both are written as
    // two-character escapes, and a backslash is doubled. The saved line therefore has just one
    // real tab, and loading gives the same list back.
    list.push_back({"Tab\there\\and\nnew", "https://x.example/a\tb"});
    ASSERT_FALSE(save_catalogues(data, list));
    std::string text = orvell_testing::slurp(data / "catalogues.tab");
    EXPECT_TRUE(text.starts_with(catalogues_header));
    EXPECT_NE(text.find("Tab\\there\\\\and\\nnew\thttps://x.example/a\\tb\n"), std::string::npos);
    // The new text is written beside the old file and then moved into place, so no .new file
    // remains after a save.
    EXPECT_FALSE(std::filesystem::exists(data / "catalogues.tab.new"));
    EXPECT_EQ(load_catalogues(data), list);
}

TEST(Catalogues, BadLinesAreSkippedWithTheirNumbers) {
    orvell_testing::TempDir dir;
    std::string text =
        "# comment\n\nno tab here\n   \tempty name\n  # not a comment\thttps://h/x\r\r\n"
        "A\thttps://a/\textra\n"
        "odd\\q\\\thttps://b/\\\n";
    for (int i = 0; i < 10; ++i) text += "Cat " + std::to_string(i) + "\thttps://c" + std::to_string(i) + "/\n";
    dir.file("catalogues.tab", text);
    std::vector<Catalogue> list;
    auto lines = said([&] { list = load_catalogues(dir.path); });
    // Three odd lines are accepted, so Cat 0 to Cat 4 fill the list to 8. The five left over cause
    // one log line between them.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0], (Catalogue{"  # not a comment", "https://h/x"}));
    EXPECT_EQ(list[1], (Catalogue{"A", "https://a/\textra"}));
    EXPECT_EQ(list[2], (Catalogue{"odd\\q\\", "https://b/\\"}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "velmar-launcher2: opds: catalogues.tab line 3 has no tab in it, so it names no catalogue",
                  "velmar-launcher2: opds: catalogues.tab line 4 has an empty name or address",
                  "velmar-launcher2: opds: catalogues.tab carries more than 8 catalogues; the rest are not offered"}));
}

TEST(Catalogues, OldAddressesAreBroughtUpToDate) {
    orvell_testing::TempDir dir;
    dir.file("catalogues.tab", std::string(catalogues_header) +
                                   "My SE\thttps://standardebooks.org/feeds/opds\n"
                                   "FB\thttps://catalog.feedbooks.com/catalog/public_domain.atom\n"
                                   "Mine\thttps://mine.example/opds\n");
    std::vector<Catalogue> list;
    auto lines = said([&] { list = load_catalogues(dir.path); });
    // The first old address is replaced and keeps the user's name for it; the second entry is
    // dropped. Both count towards the 2 in the single log line.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (Catalogue{"My SE", default_catalogues()[0].url}));
    EXPECT_EQ(list[1].name, "Mine");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-launcher2: opds: 2 saved catalogue address(es) were from before"));
    // An existing file without catalogues stays empty.
    dir.file("catalogues.tab", std::string(catalogues_header));
    EXPECT_TRUE(load_catalogues(dir.path).empty());
}

TEST(Catalogues, UnreadableFileFallsBackAndFailedSaveKeepsTheOld) {
    orvell_testing::TempDir dir;
    // A directory under the file's name makes the read fail, and later also keeps the save from
    // moving its new file into place.
    std::filesystem::create_directories(dir / "catalogues.tab");
    std::vector<Catalogue> list;
    auto lines = said([&] { list = load_catalogues(dir.path); });
    EXPECT_EQ(list, default_catalogues());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(". The catalogues this device ships with are offered instead."));
    auto failed = save_catalogues(dir.path, list);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with("cannot put " + (dir / "catalogues.tab").string() + " in place: ")) << *failed;
    EXPECT_FALSE(std::filesystem::exists(dir / "catalogues.tab.new"));
    // A plain file stands where a parent directory is needed, so the save stops before it writes
    // anything.
    dir.file("plain", "x");
    auto blocked = save_catalogues(dir / "plain/sub", list);
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(blocked->starts_with("cannot make " + (dir / "plain/sub").string() + ": ")) << *blocked;
}

TEST(Catalogues, AddressesAndNames) {
    EXPECT_EQ(check_address("  "), "A catalogue needs an address.");
    EXPECT_EQ(check_address("ftp://h/x"),
              "ftp://h/x is not an address this device can fetch. A catalogue's address begins https:// or http://.");
    EXPECT_EQ(check_address(" https:///x "), "https:///x names no host, so there is nowhere to ask.");
    // No text back means the address is accepted; the scheme may be in capitals.
    EXPECT_FALSE(check_address("HTTPS://Example.org/opds"));
    EXPECT_EQ(catalogue_name_for("https://www.www.books.example/opds"), "books.example");
    EXPECT_EQ(catalogue_name_for(" not an address "), "not an address");
}

TEST(Catalogues, CommittingFromTheForm) {
    const std::string feed = "<feed><title>Ignored</title></feed>";
    std::vector<Catalogue> list = default_catalogues();
    // The new entry is named after the host in the address; the feed's own title is not used.
    auto added = GetBooks::commit_catalogue(list, {FormKind::Kind::Add, 0}, "https://www.new.example/opds", feed);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->back(), (Catalogue{"new.example", "https://www.new.example/opds"}));
    auto page = GetBooks::commit_catalogue(list, {FormKind::Kind::Add, 0}, "https://h/", "<!doctype html><html/>");
    EXPECT_EQ(page.error(), "That address does not answer with a catalogue: a web page came back.");
    auto edited = GetBooks::commit_catalogue(list, {FormKind::Kind::Edit, 1}, "http://e.example/", feed);
    ASSERT_TRUE(edited);
    EXPECT_EQ((*edited)[1], (Catalogue{"e.example", "http://e.example/"}));
    // The four shipped catalogues have indexes 0 to 3, so 4 is the first one past the end. The
    // earlier Add did not lengthen list.
    EXPECT_EQ(GetBooks::commit_catalogue(list, {FormKind::Kind::Edit, 4}, "http://e/", feed).error(),
              "That catalogue no longer exists. Close this form and try again.");
    list.resize(8, Catalogue{"x", "http://x/"});
    EXPECT_EQ(GetBooks::commit_catalogue(list, {FormKind::Kind::Add, 0}, "http://e/", feed).error(),
              "This device keeps 8 catalogues. Remove one to make room for another.");
    // The list is still full here, yet the complaint is about the address, so the address is
    // checked before the room left.
    EXPECT_EQ(GetBooks::commit_catalogue(list, {FormKind::Kind::Add, 0}, "file:///x", feed).error(),
              "file:///x is not an address this device can fetch. A catalogue's address begins https:// or http://.");
}

}  // namespace
