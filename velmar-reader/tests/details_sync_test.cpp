// The details card, and the progress-sync offer from a stand-in sync helper
// and from KOReader's sidecar, on a real book in the engine.
#include "reading/details_card.h"
#include "reading/sync_offer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "crengine/engine.h"
#include "engine_world.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "sync/sidecar.h"
#include "orvell_records/kosync.h"

namespace {

namespace fs = std::filesystem;
namespace app = velmar_reader::app;
namespace rs = velmar_reader::sync;
using orvell_testing::said;
using reader_test::EngineWorld;

constexpr const char* kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";

// The sample book copied into a scratch folder (its sidecar goes beside
// it), open in the engine, with a sync account whose helper answers what
// the test puts in its answer file.
struct Opened {
    EngineWorld world;
    fs::path book = world.dir / "Books" / "book.epub";
    std::optional<crengine::engine::Engine> engine;
    std::optional<crengine::document::Document> doc;
    rs::Sync sync;
    fs::path answer = world.dir / "answer";
    std::uint32_t pages = 0;
    velmar_reader::view::View view{1264, 1680};

    explicit Opened(const fs::path& from = reader_test::books() / "small.epub") {
        fs::create_directories(book.parent_path());
        fs::copy_file(from, book);
        engine.emplace(crengine::engine::Engine::create(world.fonts(), world.data()).value());
        EXPECT_TRUE(engine->set_page_size(1264, 1680));
        doc.emplace(engine->open(book.string()).value());
        pages = doc->page_count().value();

        sync = rs::Sync::open(world.dir / "card", world.dir / "readerdata", world.dir / "run");
        orvell_records::kosync::Account account;
        account.server = "https://sync.example.test";
        account.username = "reader";
        account.userkey = "0123456789abcdef0123456789abcdef";
        account.device_id = "dev-1";
        account.enabled = true;
        EXPECT_TRUE(account.save_to(sync.account_path));
        sync = rs::Sync::open(world.dir / "card", world.dir / "readerdata", world.dir / "run");
        sync.helper = world.dir.file("velmar-sync", "#!/bin/sh\ncat " + answer.string() + "\n");
        fs::permissions(sync.helper, fs::perms::owner_all);
        sync.route_file = world.dir.file("route", kRoutes);
    }
    ~Opened() {
        doc.reset();
        engine.reset();
    }
    std::string position_of(std::uint32_t page) {
        EXPECT_TRUE(doc->go_to_page(page));
        std::string p = doc->position().value().as_str();
        EXPECT_TRUE(doc->go_to_page(1));
        return p;
    }
    // What the server holds: that position at that share, from another device.
    void server_has(const std::string& position, double share, const std::string& device = "Desk") {
        world.dir.file("answer", "status\t200\nbody\t{\"document\":\"d\",\"progress\":\"" + position +
                                     "\",\"percentage\":" + std::to_string(share) + ",\"device\":\"" + device +
                                     "\",\"device_id\":\"dev-2\",\"timestamp\":1700000000}\n");
    }
    std::vector<std::string> open_sync() {
        return said([&] { app::open_sync(sync, *doc, book, pages, view); });
    }
};

TEST(OpenSync, ServerAheadIsOffered) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Opened o;
    ASSERT_GE(o.pages, 3u);
    const std::string third = o.position_of(3);
    o.server_has(third, 0.5);
    EXPECT_EQ(o.open_sync(),
              std::vector<std::string>{"velmar-reader: sync: the server has 50.0% from \"Desk\": Ahead"});
    ASSERT_TRUE(o.view.question);
    EXPECT_EQ(*o.view.question,
              (velmar_reader::view::Question{third, "Reading progress",
                                             "Continue from page 3 on Desk? Not now leaves this book where it is."}));

    // Declined once for this book, the same position is not offered again.
    o.view.question.reset();
    o.sync.decline(o.book, third);
    EXPECT_EQ(o.open_sync(),
              std::vector<std::string>{"velmar-reader: sync: the server has 50.0% from \"Desk\": Declined"});
    EXPECT_FALSE(o.view.question);

    // A device with no name is "a reader".
    rs::save_book_in(o.sync.data_dir, o.book, {});
    o.server_has(third, 0.5, "  ");
    o.open_sync();
    ASSERT_TRUE(o.view.question);
    EXPECT_EQ(o.view.question->text, "Continue from page 3 on a reader? Not now leaves this book where it is.");
}

// A peer's device name is the peer's to choose: one that turns the text
// around it, rings a bell and runs on for 300 characters is shown with
// nothing hidden, cut short, and leaves the question its end.
TEST(OpenSync, APeersNameIsShownWithNothingHiddenAndKeptShort) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Opened o;
    const std::string third = o.position_of(3);
    o.server_has(third, 0.5, "Desk\\u202etxt.exe\\u0007" + std::string(300, 'x'));
    (void)o.open_sync();
    ASSERT_TRUE(o.view.question);
    const std::string& body = o.view.question->text;
    EXPECT_TRUE(body.starts_with("Continue from page 3 on Desk<U+202E>txt.exe<U+0007>xxx")) << body;
    EXPECT_TRUE(body.ends_with("\u2026? Not now leaves this book where it is.")) << body;
    EXPECT_EQ(body.find("\u202e"), std::string::npos) << body;
    EXPECT_EQ(body.find('\a'), std::string::npos) << body;
    // The name takes at most its 40 characters.
    EXPECT_LT(body.size(), std::string("Continue from page 3 on ? Not now leaves this book where it is.").size() + 45)
        << body;
}

TEST(OpenSync, PositionsThatDoNotResolveAreNotOffered) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Opened o;
    o.server_has("/body/DocFragment[99]/nowhere", 0.9);
    const auto lines = o.open_sync();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velmar-reader: sync: the server has 90.0% from \"Desk\": Ahead");
    EXPECT_TRUE(
        lines[1].starts_with("velmar-reader: sync: the other device's position does not resolve in this copy "
                             "of the book ("))
        << lines[1];
    EXPECT_TRUE(lines[1].ends_with("), so nothing is offered.")) << lines[1];
    EXPECT_FALSE(o.view.question);
    EXPECT_FALSE(app::ask_for(*o.doc, "", "Desk")) << "no position, no question";
}

TEST(OpenSync, KoreaderSidecarNewerThanTheReader) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Opened o;
    const std::string second = o.position_of(2), third = o.position_of(3);
    // The server is behind (a smaller share than this reader's), but KOReader
    // read on to page 2.
    o.server_has(third, 0.0);
    rs::sidecar_write(o.book, second, 2, o.pages, o.doc->position_version().value());
    EXPECT_EQ(o.open_sync(), (std::vector<std::string>{"velmar-reader: sync: the server has 0.0% from \"Desk\": Behind",
                                                       "velmar-reader: sync: KOReader's sidecar is newer than this "
                                                       "reader's record."}));
    ASSERT_TRUE(o.view.question);
    EXPECT_EQ(o.view.question->position, second);
    EXPECT_EQ(o.view.question->text, "Continue from page 2 on KOReader? Not now leaves this book where it is.");

    // With both ahead, KOReader's offer is the one shown.
    o.view.question.reset();
    o.server_has(third, 0.8);
    o.open_sync();
    ASSERT_TRUE(o.view.question);
    EXPECT_EQ(o.view.question->position, second);

    // Declined, KOReader's page is not offered again; the server's stands.
    o.view.question.reset();
    o.sync.decline(o.book, second);
    const auto lines = o.open_sync();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "velmar-reader: sync: KOReader's page was already offered and declined.");
    ASSERT_TRUE(o.view.question);
    EXPECT_EQ(o.view.question->position, third);
}

// At the book's open the reader says whom it shares the position as, and
// with which server, then takes the server's and KOReader's offers; with
// sync switched off it says nothing.
TEST(OpenSync, TheStartSaysWhomThePositionIsSharedAs) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Opened o;
    o.server_has(o.position_of(3), 0.5);
    const auto lines = said([&] { app::start_sync(o.sync, *o.doc, o.book, o.pages, o.view); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "velmar-reader: reading progress is shared as \"reader\" with https://sync.example.test",
                         "velmar-reader: sync: the server has 50.0% from \"Desk\": Ahead"}));
    EXPECT_TRUE(o.view.question);
    o.view.question.reset();
    o.sync.account.enabled = false;
    EXPECT_TRUE(said([&] { app::start_sync(o.sync, *o.doc, o.book, o.pages, o.view); }).empty());
}

TEST(OpenSync, SwitchedOffDoesNothing) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Opened o;
    o.server_has(o.position_of(3), 0.5);
    o.sync.account.enabled = false;
    EXPECT_TRUE(o.open_sync().empty());
    EXPECT_FALSE(o.view.question);
}

TEST(OpenDetails, SynopsisOnceAndFactsEachTime) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    // The sample book with a description in its package file.
    orvell_testing::TempDir tmp;
    const fs::path described = tmp / "described.epub";
    const std::string script =
        "import zipfile, sys\n"
        "src = zipfile.ZipFile(sys.argv[1]); out = zipfile.ZipFile(sys.argv[2], 'w')\n"
        "for i in src.infolist():\n"
        "    data = src.read(i.filename)\n"
        "    if i.filename.endswith('.opf'):\n"
        "        data = data.replace(b'</dc:title>', b'</dc:title><dc:description>&lt;p&gt;A &lt;b&gt;small&lt;/b&gt; "
        "book &amp;amp; more.&lt;/p&gt;&lt;p&gt;Second.&lt;/p&gt;</dc:description>', 1)\n"
        "    out.writestr(i, data, zipfile.ZIP_STORED if i.filename == 'mimetype' else zipfile.ZIP_DEFLATED)\n"
        "out.close()\n";
    const fs::path py = tmp.file("describe.py", script);
    ASSERT_TRUE(orvell_testing::run("python3 '" + py.string() + "' '" + (reader_test::books() / "small.epub").string() +
                                    "' '" + described.string() + "'"));
    Opened o(described);
    o.view.stats_open = true;
    const auto lines = said([&] { app::open_details(o.view, *o.doc, o.book); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: the synopsis is ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" character(s) of description, 3 line(s)")) << lines[0];
    ASSERT_EQ(o.view.synopsis.size(), 3u);
    EXPECT_EQ(o.view.synopsis[0].text, "A small book & more.");
    EXPECT_EQ(o.view.synopsis[2].text, "Second.");
    EXPECT_EQ(o.view.details.file_name, "book.epub");
    EXPECT_EQ(o.view.details.folder, o.book.parent_path().string());
    EXPECT_EQ(o.view.details.size, fs::file_size(o.book));
    EXPECT_EQ(o.view.details.format, "EPUB");
    EXPECT_EQ(o.view.details.language, o.doc->language().value());
    EXPECT_EQ(o.view.details_tab, 0);
    EXPECT_EQ(o.view.details_page, 0u);
    EXPECT_FALSE(o.view.stats_open);

    // The synopsis is read once a book; the file's details are read anew.
    o.view.details_tab = 1;
    o.view.details_page = 2;
    o.view.details.size = 0;
    EXPECT_TRUE(said([&] { app::open_details(o.view, *o.doc, o.book); }).empty());
    EXPECT_EQ(o.view.details.size, fs::file_size(o.book));
    EXPECT_EQ(o.view.details_tab, 0);
}

}  // namespace
