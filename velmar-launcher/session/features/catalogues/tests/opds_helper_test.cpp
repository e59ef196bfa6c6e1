/*
 * Checks what surrounds the download helper program: the commands that start it, the progress
 * lines it prints, the sentences made from its failures, and the names and folders its files get.
 * Addresses are checked before a command is built, and output goes to a fixed feed file or into a
 * stage folder. Most functions here turn text into text and are compared with exact strings; only
 * the stage test touches the disk, inside a temporary directory.
 */
#include "features/catalogues/opds/helper.h"
#include "features/catalogues/opds/stage.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"

namespace {

using namespace velmar_launcher::opds;

// A line is the word progress, the bytes received and the expected total, separated by tabs, with
// "-" for an unknown total.
TEST(OpdsHelper, ProgressLines) {
    auto p = parse_progress_line("progress\t1048576\t4194304\r\n");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, 1048576u);
    EXPECT_EQ(p->second, 4194304u);
    // The order differs: the parser returns received then total, while Progress takes total then
    // received. Swapping them would turn 25% into a capped 100%.
    EXPECT_EQ((Progress{p->second, p->first, "T", ""}).line(), "T   25%");
    auto unknown = parse_progress_line("progress\t1048576\t-");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->second);
    // Without a total there is no percentage, so the amount received is shown.
    EXPECT_EQ((Progress{unknown->second, unknown->first, "T", ""}).line(), "T   1.0 MB");
    EXPECT_FALSE(parse_progress_line("progress\t12"));
    EXPECT_FALSE(parse_progress_line("Progress\t12\t13"));
    // A minus sign is refused, while the plus sign and the extra field in the next line are
    // tolerated.
    EXPECT_FALSE(parse_progress_line("progress\t-1\t13"));
    EXPECT_EQ(parse_progress_line("progress\t+5\t9\textra")->first, 5u);
    // More bytes than announced is held at 100%.
    EXPECT_EQ((Progress{10, 20, "", ""}).amount_text(), "100%");
    // A total of 0 is treated as unknown, which also avoids dividing by it.
    EXPECT_EQ((Progress{0, 20, "", ""}).amount_text(), "20 bytes");
    // 1536 bytes are 1.5 kB, and the half is not rounded up.
    EXPECT_EQ((Progress{std::nullopt, 1536, "", ""}).amount_text(), "1 kB");
    EXPECT_EQ((Progress{std::nullopt, 1023, "", ""}).amount_text(), "1023 bytes");
    EXPECT_EQ((Progress{std::nullopt, 1, "", ""}).amount_text(), "1 byte");
    EXPECT_EQ((Progress{200, 1, "", ""}).amount_text(), "1%");  // 0.5 rounds away from zero
    // Lines that are not progress are skipped, so noise at the end does not hide the latest
    // figure.
    EXPECT_EQ(last_progress("progress\t1\t10\nprogress\t7\t10\r\nnoise\n")->first, 7u);
    EXPECT_FALSE(last_progress("noise\n"));
}

// Statuses name just the host, so a user name or port in the address does not show on the screen.
TEST(OpdsHelper, StatusAndErrorSentences) {
    EXPECT_EQ(fetch_status_text({FetchRequest::Kind::More, "https://h.example/x", "", 0}),
              "Asking h.example for more.");
    EXPECT_EQ(fetch_status_text({FetchRequest::Kind::Describe, "https://h.example/x", "w", 0}),
              "Asking h.example how it is searched.");
    EXPECT_EQ(fetch_status_text({FetchRequest::Kind::Search, "http://u@h:1/x", "w", 0}), "Asking h.");
    // The curl line is found among other lines and its number in brackets selects the sentence.
    EXPECT_EQ(fetch_error_message("x\ncurl: (6) Could not resolve host: nowhere\nmore\n"),
              "The server name could not be resolved. Check the address and Wi-Fi connection.");
    EXPECT_EQ(fetch_error_message("curl: (7) Failed to connect"),
              "Cannot connect. Check the server address, port and OPDS path.");
    EXPECT_EQ(fetch_error_message("curl: (28) timed out"),
              "The catalogue took too long to answer. Check the connection and try again.");
    // curl's certificate failures end in advice that names no fault.
    const std::string advice =
        "\nMore details here: https://curl.se/docs/sslcerts.html\n\ncurl failed to verify the legitimacy of the server "
        "and therefore could not\nestablish a secure connection to it. To learn more about this situation and\nhow to "
        "fix it, please visit the web page mentioned above.\n";
    // Code 60 covers several faults, so the text beside it decides: an expired certificate has its
    // own sentence, while a self-signed one and a wrong host name share another.
    EXPECT_EQ(fetch_error_message("curl: (60) SSL certificate problem: certificate has expired" + advice),
              "The catalogue's certificate has expired. Ask its owner to renew it.");
    EXPECT_EQ(fetch_error_message("curl: (60) SSL certificate problem: self-signed certificate" + advice),
              "The catalogue's certificate is not trusted. Check the address, or ask the catalogue's owner.");
    EXPECT_EQ(fetch_error_message("curl: (60) SSL: no alternative certificate subject name matches target host name "
                                  "'h.example'" +
                                  advice),
              "The catalogue's certificate is not trusted. Check the address, or ask the catalogue's owner.");
    EXPECT_EQ(fetch_error_message("curl: (35) OpenSSL/3.0.22: error:0A000410:SSL routines::sslv3 alert handshake "
                                  "failure\n"),
              "A secure connection to the catalogue could not be made. Check the address and try again.");
    // A message from the helper itself loses its program name, gains a capital letter and ends
    // with one full stop.
    EXPECT_EQ(fetch_error_message("velmar-opds: the server said 404\n\n"), "The server said 404.");
    EXPECT_EQ(fetch_error_message(""), "That catalogue could not be reached, and nothing said why.");
    // A finished sentence passes through unchanged.
    EXPECT_EQ(fetch_error_message("The helper did not respond. Try again."), "The helper did not respond. Try again.");
}

TEST(OpdsHelper, FileNames) {
    // Separators, wildcards and control characters become spaces, runs of spaces shrink to one,
    // and dots and spaces at the ends are removed. The bytes C2 85 are one control character in
    // UTF-8.
    EXPECT_EQ(file_name_part(" a/b:c*d?\x01 e\xC2\x85 f... "), "a b c d e f");
    // An override, a zero-width space and bytes that are no UTF-8 never
    // reach the card.
    EXPECT_EQ(file_name_part("Tale\u202Ebupe.exe"), "Tale bupe.exe");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape before it. The final C3 starts a two-byte letter that has no second byte.
    EXPECT_EQ(file_name_part("Tw\u200Bo \xFF\xFE"
                             "bytes\xC3"),
              "Tw o bytes");
    EXPECT_EQ(catalogue_folder_name(""), "Catalogue");
    EXPECT_EQ(catalogue_folder_name("???"), "Catalogue");
    // Folder names: never empty, ".", ".." or hidden, and the rule is a
    // fixed point (a name it gives comes back unchanged).
    const struct {
        // For ".. ." nothing is left once dots and spaces are stripped from the ends, so the
        // fallback name is used. Dots inside a name stay, as in "St. Mary's".
        std::string_view name, folder;
    } folders[] = {
        {".. .", "Catalogue"},
        {". . .", "Catalogue"},
        {" .. ", "Catalogue"},
        {"...", "Catalogue"},
        {"..\\..", "Catalogue"},
        {"\t.\n", "Catalogue"},
        {".hidden", "hidden"},
        {". a", "a"},
        {"a. .", "a"},
        {"a . . .", "a"},
        {"...x...", "x"},
        {"a/..", "a"},
        {"Project Gutenberg", "Project Gutenberg"},
        {"St. Mary's Library.", "St. Mary's Library"},
    };
    for (const auto& f : folders) {
        const std::string folder = catalogue_folder_name(f.name);
        EXPECT_EQ(folder, f.folder) << f.name;
        EXPECT_EQ(catalogue_folder_name(folder), folder) << f.name;
        // Cleaning twice must equal cleaning once, or a name already cleaned could point to a
        // different file later.
        EXPECT_EQ(file_name_part(file_name_part(f.name)), file_name_part(f.name)) << f.name;
    }
    EXPECT_EQ(download_label("???...", "", "epub"), "Book.epub");
    EXPECT_EQ(download_label("Title", "Author", "epub"), "Title - Author.epub");
    // With no title the author stands alone, without a leading dash.
    EXPECT_EQ(download_label("", "Author", "epub"), "Author.epub");
    // Nothing the catalogue names may become a hidden file or folder, which
    // the library's walk passes over.
    const std::pair<std::string_view, std::string_view> hidden[] = {
        {".hidden", "hidden"}, {"..", ""}, {". . .x", "x"}, {" .config/evil", "config evil"}, {"a.b.", "a.b"}};
    // file_name_part itself may return an empty name, as for ".."; the fallbacks Catalogue and
    // Book come from the functions built on it.
    for (const auto& [in, out] : hidden) EXPECT_EQ(file_name_part(in), out) << in;
    EXPECT_EQ(catalogue_folder_name(".calibre"), "calibre");
    EXPECT_EQ(catalogue_folder_name("..."), "Catalogue");
    EXPECT_EQ(download_label(".Secret", ".Writer", "epub"), "Secret - Writer.epub");
    EXPECT_EQ(download_label("...", "", "epub"), "Book.epub");
    std::string long_title;
    for (int i = 0; i < 300; ++i) long_title += "\xC3\xA9";  // 300 two-byte letters
    std::string name = download_label(long_title, "Me", "epub");
    // The limit counts bytes and includes the extension. With 5 bytes for ".epub", 195 remain,
    // room for at most 97 whole two-byte letters.
    EXPECT_LE(name.size(), 200u);
    EXPECT_TRUE(name.ends_with(".epub"));
    EXPECT_EQ((name.size() - 5) % 2, 0u);  // never half a letter
    // Two messages for two moments: this one when the offered links are all EPUB 2, the next when
    // a downloaded file proves to be EPUB 2.
    EXPECT_EQ(epub2_only_message("T"),
              "T is offered only as EPUB 2, and Get books is set to EPUB 3 only. The Download row on the catalogues "
              "page changes that.");
    EXPECT_EQ(epub2_not_kept_message("T"),
              "T turned out to be an EPUB 2 file, and Get books is set to EPUB 3 only, so it was not kept.");
}

TEST(OpdsHelper, OnlyWebAddressesReachTheHelper) {
    for (const char* bad : {"file:///etc/passwd", "-o/tmp/x", "ftp://h/x", "https://h/a b", "https://h/a\nb",
                            " https://h/x", "https:///x", "gopher://h/", "scp://h/x"})
        EXPECT_TRUE(check_fetch_address(bad)) << bad;
    // The case of the scheme does not matter, and an escaped space is fine where a bare one is
    // not.
    EXPECT_FALSE(check_fetch_address("HTTP://h.example/a?b=c%20d"));
    auto cmd = download_command("/root", "https://h/b.epub", "/books/.opds-1-2/book.epub", std::nullopt);
    ASSERT_TRUE(cmd);
    // Arguments are separate strings, so no shell quoting is involved. The missing optional value
    // is passed as "-", which keeps the number of arguments fixed.
    EXPECT_EQ(*cmd, (std::vector<std::string>{"/root/bin/slate-opds", "download", "https://h/b.epub",
                                              "/books/.opds-1-2/book.epub", "-"}));
    // Index 3 is the output path, after the program, the action and the address.
    EXPECT_EQ(fetch_command("/root", "https://h/f", feed_output("/root"))->at(3), "/root/cache/opds/feed.xml");
    // The command builder makes the address check itself and does not rely on its caller.
    EXPECT_FALSE(fetch_command("/root", "file:///etc/shadow", "/x"));
}

TEST(OpdsHelper, StagesAreMadeAndOnlyStagesCleared) {
    orvell_testing::TempDir dir;
    // Declared outside the block so the path can still be examined after the stage object is gone.
    std::filesystem::path folder;
    {
        auto stage = velmar_launcher::opds::make_stage(dir.path, 12, 34);
        ASSERT_TRUE(stage) << stage.error().text();
        folder = stage->path();
        EXPECT_EQ(folder.filename(), ".opds-12-34");
        // This marker file, and not the folder name, is what lets clean_stages recognise a stage.
        EXPECT_EQ(orvell_testing::slurp(folder / ".owner"), "Orvell catalogue stage v1\n");
        orvell_testing::put(folder / "book.epub", "half");
    }
    // The name fits the pattern of a stage but there is no .owner file, so cleaning must leave it
    // alone.
    orvell_testing::put(dir / ".opds-9-9/mine.txt", "not a stage of ours");
    // A count of 1 also shows that the folder outlives its stage object, so a half-finished
    // download waits here for cleaning.
    EXPECT_EQ(velmar_launcher::opds::clean_stages(dir.path), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(dir / ".opds-9-9/mine.txt"));
}

}  // namespace
