// The catalogue reader and the helper against a real calibre content
// server on 127.0.0.1, over a small library of an EPUB 2 and an EPUB 3 book
// made by pandoc and added with calibredb.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "calibre_library.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "features/catalogues/opds/get_books.h"
#include "features/catalogues/opds/helper.h"
#include "features/catalogues/opds/opensearch.h"
#include "features/catalogues/opds/stage.h"
#include "orvell_formats/epub.h"
#include "orvell_testing/must.h"
#include "orvell_testing/wait.h"

namespace {

using namespace velmar_launcher::opds;
using orvell_testing::sh;

// status keeps -1 when the run gives back nothing to read. A shell's exit status lies between 0
// and 255, so -1 cannot be mistaken for one from the helper.
struct HelperRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs slate-opds as the session does: the argument vector the library
// builds, with the program taken from this build.
HelperRun run_helper(std::vector<std::string> argv, const std::filesystem::path& scratch) {
    argv[0] = SLATE_OPDS_PROGRAM;
    // Each argument is quoted on its own, so spaces and shell characters in an address or path
    // reach the helper unchanged. The helper's two streams go to files, which leaves the number
    // from echo as the only text on standard output for stoi to read. The echo also ends the
    // command successfully when the helper itself failed.
    std::string cmd;
    for (const auto& a : argv) cmd += sh(a) + " ";
    auto out = scratch / "helper.out", err = scratch / "helper.err";
    auto status = orvell_testing::run(cmd + ">" + sh(out.string()) + " 2>" + sh(err.string()) + "; echo $?");
    HelperRun r;
    if (status) r.status = std::stoi(*status);
    // The next run in the same scratch directory writes over both files, so their text is copied
    // into the result here.
    r.out = orvell_testing::slurp(out);
    r.err = orvell_testing::slurp(err);
    return r;
}

using calibre_library::spare_port;

class CalibreServer : public ::testing::Test {
protected:
    // One server serves the whole suite, so these are static. dir points into library and owns
    // nothing.
    static inline calibre_library::Server* library = nullptr;
    static inline orvell_testing::TempDir* dir = nullptr;
    static inline std::string base;

    static void SetUpTestSuite() {
        library = new calibre_library::Server();
        library->start();
        dir = &library->dir;
        base = library->base;
    }

    static void TearDownTestSuite() {
        delete library;  // the runner kills the server's group and reaps it
        library = nullptr;
        // dir pointed into the server just deleted, so it is cleared along with it.
        dir = nullptr;
    }

    void SetUp() override {
        // Tools missing is the one reason to skip; a server that was made
        // but would not answer is a failure.
        if (library->tools_missing()) GTEST_SKIP() << library->why_not;
        ASSERT_TRUE(library->why_not.empty()) << library->why_not;
    }

    // Takes an address the whole way: command, helper, file on disk, parsed Feed. The checks are
    // EXPECT because a fatal assertion cannot be used in a function that returns a value. After a
    // failed parse the caller gets an empty Feed, and its own assertions stop the test.
    Feed fetch(const std::string& address) {
        auto cmd = orvell_testing::must(fetch_command("/install", address, dir->path / "cache/opds/feed.xml"),
                                        "a fetch command for " + address);
        // Every fetch writes the same feed.xml, and create_directories accepts a directory that is
        // already there.
        std::filesystem::create_directories(dir->path / "cache/opds");
        auto r = run_helper(cmd, dir->path);
        EXPECT_EQ(r.status, 0) << r.err;
        auto feed = parse_feed(orvell_testing::slurp(dir->path / "cache/opds/feed.xml"), address);
        EXPECT_TRUE(feed) << feed.error();
        return feed.value_or(Feed{});
    }
};

// One GetBooks is carried through the whole visit: root feed, section, second page, then search.
// Each step relies on the feed the step before it left in g.
TEST_F(CalibreServer, BrowsesPagesSearchesAndDownloadsBothEpubVersions) {
    GetBooks g(default_catalogues());
    g.catalogue_name = "calibre";
    Feed root = fetch(base + "/opds");
    EXPECT_EQ(root.title, "calibre Library");
    ASSERT_TRUE(root.search);
    EXPECT_EQ(root.search->kind, SearchLink::Kind::Template);
    g.open_feed(base + "/opds", root);
    auto rows = g.rows();
    // Fatal, because the lines below index into rows.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "By Newest");
    EXPECT_EQ(rows[0].kind, RowKind::Section);
    EXPECT_EQ(rows[0].note, "Books sorted by Date");

    auto nav = g.entry_at_row(0)->navigation_link();
    ASSERT_TRUE(nav);
    // The href goes to the helper as it stands, so parse_feed must already have made it a complete
    // address.
    g.open_feed(nav->href, fetch(nav->href));
    // calibre titles its sections "calibre Library :: By Newest"; the pieces
    // are shown as they stand.
    EXPECT_EQ(g.heading_and_trail(), std::make_pair(std::string(" By Newest"), std::string("calibre Library ")));
    // One book a page on this server: the second comes through the next link.
    ASSERT_EQ(g.feed.entries.size(), 1u);
    ASSERT_TRUE(g.feed.next);
    // With one book loaded, row 0 is the book and row 1 is the row that leads to the next page.
    EXPECT_EQ(g.row_kind(1), PageKind::Next);
    // Copied out before append_entries changes the feed that holds it.
    std::string next = *g.feed.next;
    g.append_entries(fetch(next));
    ASSERT_EQ(g.feed.entries.size(), 2u);
    // Two feeds were opened and one page appended, yet history holds one entry: a further page is
    // not a place to go back to.
    EXPECT_EQ(g.history.size(), 1u);

    std::map<std::string, std::string> versions;
    // The index also goes to make_stage, so each book gets a stage of its own.
    for (std::uint32_t i = 0; i < 2; ++i) {
        const Entry& e = g.feed.entries[i];
        EXPECT_TRUE(e.has_acquisition());
        auto link = e.download_link();
        ASSERT_TRUE(link) << e.title;
        EXPECT_TRUE(e.note().starts_with("EPUB \u00B7 ")) << e.note();
        auto made = velmar_launcher::opds::make_stage(dir->path, 1, i);
        ASSERT_TRUE(made) << made.error().text();
        const std::filesystem::path stage = made->path();
        auto cmd = download_command("/install", link->href, stage / "book.epub", link->length);
        ASSERT_TRUE(cmd);
        auto r = run_helper(*cmd, dir->path);
        ASSERT_EQ(r.status, 0) << r.err;
        auto p = last_progress(r.out);
        ASSERT_TRUE(p) << r.out;
        // The last progress line must agree with both sides: its first number with the bytes on
        // disk, its second with the length the feed gave for the link.
        EXPECT_EQ(p->first, std::filesystem::file_size(stage / "book.epub"));
        EXPECT_EQ(p->second, link->length);
        auto v = orvell_formats::epub::version(stage / "book.epub");
        ASSERT_TRUE(v) << v.error().text();
        // Only the first character is kept, so a version such as 2.0 becomes "2". Keying by title
        // makes the comparison independent of the order in which the server lists the books.
        versions[e.title] = v->substr(0, 1);
        EXPECT_EQ(download_label(e.title, e.author, "epub"), e.title + " - " + e.author + ".epub");
    }
    EXPECT_EQ(versions, (std::map<std::string, std::string>{{"Second Book", "2"}, {"Third Book", "3"}}));

    // The query holds a space, which cannot stand raw in a URL, so the expansion has to encode it.
    auto address = expand_search_template(root.search->href, "Third Book");
    ASSERT_TRUE(address);
    Feed found = fetch(*address);
    g.open_feed(*address, found);
    // open_feed is given only the address and the feed, so the words searched for are set here for
    // search_label to show.
    g.query = "Third Book";
    ASSERT_EQ(g.rows().size(), 1u);
    EXPECT_EQ(g.rows()[0].title, "Third Book");
    EXPECT_EQ(g.rows()[0].detail, "Three Writer");
    EXPECT_EQ(g.search_label(), "Third Book");
}

}  // namespace

namespace {

// A small web server that answers 404, or sends the request elsewhere: to
// a local file, or to another protocol. curl must follow neither.
class WebPeer : public ::testing::Test {
protected:
    // SetUp runs before each test, so each has its own directory, port and server. Members are
    // destroyed in reverse order, so the Child goes before the directory its script was started
    // from.
    orvell_testing::TempDir dir;
    std::optional<orvell_platform_linux::child::Child> server;
    std::string base;

    void SetUp() override {
        if (!orvell_testing::have("curl")) GTEST_SKIP() << "curl is not installed";
        std::uint16_t port = spare_port();
        dir.file(
            "peer.py",
            "import http.server, sys\n"
            "class H(http.server.BaseHTTPRequestHandler):\n"
            "    def do_GET(self):\n"
            "        if self.path not in ('/file', '/ftp'):\n"
            "            self.send_response(404)\n"
            "            self.end_headers()\n"
            "            return\n"
            "        self.send_response(302)\n"
            "        self.send_header('Location', 'file:///etc/hostname' if self.path == '/file' else 'ftp://127.0.0.1/x')\n"
            "        self.end_headers()\n"
            "    def log_message(self, *a): pass\n"
            "http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), H).serve_forever()\n");
        orvell_platform_linux::child::Command plan;
        plan.argv = {orvell_testing::kPython, (dir / "peer.py").string(), std::to_string(port)};
        plan.out = plan.err = orvell_platform_linux::child::Stream::Null;
        auto started = orvell_platform_linux::child::start(plan);
        ASSERT_TRUE(started) << started.error().text();
        server = std::move(*started);
        base = "http://127.0.0.1:" + std::to_string(port);
        // start can return before Python is listening, so the peer is asked every 100 ms until it
        // answers. curl runs without -f here, so the 404 that "/" gets still counts as an answer.
        bool up = false;
        orvell_testing::within(
            orvell_testing::kGuard,
            [&] { return up = orvell_testing::run("curl -s -o /dev/null " + sh(base + "/")).has_value(); },
            std::chrono::milliseconds(100));
        ASSERT_TRUE(up);
    }
};

TEST_F(WebPeer, RedirectsLeaveOnlyForTheWeb) {
    for (const char* path : {"/file", "/ftp"}) {
        auto r = run_helper(*fetch_command("/install", base + path, dir / "out.xml"), dir.path);
        EXPECT_NE(r.status, 0) << path;
        // A non-zero status alone could also mean that the peer was gone. curl's own code 1 shows
        // that the redirect was reached and its protocol refused.
        EXPECT_NE(r.err.find("curl: (1)"), std::string::npos) << r.err;  // protocol not allowed
        EXPECT_FALSE(std::filesystem::exists(dir / "out.xml"));
    }
}

TEST_F(WebPeer, FailuresBecomeSentences) {
    auto missing = run_helper(*fetch_command("/install", base + "/no/such/page", dir / "x.xml"), dir.path);
    // 22 is curl's exit code for an HTTP error status when told to fail on one, and the helper
    // passes it on. The sentence is then made from the helper's error text alone.
    EXPECT_EQ(missing.status, 22);
    EXPECT_EQ(fetch_error_message(missing.err), "The server answered 404, so there is nothing to read there.");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.xml"));
    // A failed fetch leaves neither the finished file nor a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.xml.part"));

    // No server is started on this port, so the connection should be refused.
    std::uint16_t closed = spare_port();
    auto refused = run_helper(
        *fetch_command("/install", "http://127.0.0.1:" + std::to_string(closed) + "/opds", dir / "x.xml"), dir.path);
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(fetch_error_message(refused.err), "Cannot connect. Check the server address, port and OPDS path.");

    // What the library would never hand over, the helper refuses itself.
    auto local = run_helper({"slate-opds", "fetch", "file:///etc/passwd", (dir / "p").string()}, dir.path);
    EXPECT_EQ(local.status, 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "p"));
    // curl would read an address that begins with a dash as an option, here -K, which names a
    // config file.
    auto option = run_helper({"slate-opds", "download", "-K/etc/passwd", (dir / "p").string(), "-"}, dir.path);
    EXPECT_EQ(option.status, 2);
    // Nowhere to write is refused before anything is fetched.
    EXPECT_EQ(run_helper({"slate-opds", "fetch", base + "/x", ""}, dir.path).status, 2);
}

}  // namespace
