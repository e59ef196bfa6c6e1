// Sharing the page on a real book: the KOReader sidecar beside the book and
// a push through a stand-in sync helper that keeps its request.
#include "reading/share.h"

#include <gtest/gtest.h>

#include <thread>

#include "crengine/engine.h"
#include "engine_world.h"
#include "kosidecar/kosidecar.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/wait.h"
#include "orvell_records/kosync.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::said;
using orvell_testing::slurp;
using namespace std::chrono_literals;

// A routing table in the layout of Linux's /proc/net/route, tabs included. Its one entry is a
// default route: destination and mask are zero, and flags 0003 mean up and through a gateway.
constexpr const char* kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";

// A copy of the small book open at its third page, and a usable sync
// account whose helper copies each request it is given.
struct Shared {
    // Declared first because book is built from its folder. The engine and the document are
    // optionals since they can be made only in the constructor's body, once the book has been
    // copied.
    reader_test::EngineWorld world;
    orvell_testing::ScopedEnv no_root{"ORVELL_REMARKABLE_ROOT", nullptr};
    fs::path book = world.dir / "Books/small.epub";
    std::optional<crengine::engine::Engine> engine;
    std::optional<crengine::document::Document> doc;
    velmar_reader::sync::Sync sync;

    Shared() {
        fs::create_directories(book.parent_path());
        // A copy, so that the sidecar written beside the book lands in the temporary folder and
        // not among the shared test books.
        fs::copy_file(reader_test::books() / "small.epub", book);
        engine.emplace(crengine::engine::Engine::create(world.fonts(), world.data()).value());
        EXPECT_TRUE(engine->set_page_size(1264, 1680));
        doc.emplace(engine->open(book.string()).value());
        EXPECT_TRUE(doc->go_to_page(3));

        orvell_records::kosync::Account account;
        account.server = "https://sync.example.test";
        account.username = "reader";
        account.userkey = "0123456789abcdef0123456789abcdef";
        account.device_id = "dev-1";
        account.enabled = true;
        // Opened twice: the first time only to learn account_path, the second to load the account
        // just saved there.
        sync = velmar_reader::sync::Sync::open(world.dir / "card", world.dir / "data", world.dir / "run");
        EXPECT_TRUE(account.save_to(sync.account_path));
        sync = velmar_reader::sync::Sync::open(world.dir / "card", world.dir / "data", world.dir / "run");
        // Set after the second open, which replaces the whole object and would lose the helper and
        // the route file. The script copies its second argument, the request's path, to
        // last-request in the same folder, where pushed() looks for it.
        sync.helper = world.dir.file("velmar-sync", "#!/bin/sh\ncp \"$2\" \"$(dirname \"$2\")/last-request\"\n");
        // The script needs its execute bit to be started as a program.
        fs::permissions(sync.helper, fs::perms::owner_all);
        sync.route_file = world.dir.file("route", kRoutes);
    }
    ~Shared() {
        // The document goes before the engine that opened it.
        doc.reset();
        engine.reset();
    }
    std::string pushed() {
        // Tries reap_push every 10 ms until it reports the push over, so the copy is complete
        // before it is read. This is an EXPECT because an ASSERT cannot be used in a function that
        // returns a string.
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return sync.reap_push(); }, 10ms))
            << "the push never ended";
        return slurp(world.dir / "run/last-request");
    }
};

TEST(SharePosition, WritesTheSidecarAndPushesThePage) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Shared s;
    // Taken before sharing; the sidecar and the push must both carry this same position.
    const std::string position = s.doc->position().value().as_str();
    // The document is at page 3 and 5 is passed as the page count, so both places must say 3 / 5 =
    // 0.6. The last argument asks for the sidecar.
    const auto lines = said([&] { velmar_reader::app::share_position(s.sync, *s.doc, s.book, 5, true); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: sync: sending page 3 of 5."});

    const fs::path sidecar = velmar_reader::kosidecar::sidecar_file(s.book);
    EXPECT_EQ(velmar_reader::kosidecar::read_file(sidecar), position);
    // Reads the raw text, since read_file gives back only the position. The newline and indent in
    // the pattern pin the entry to a line of its own.
    EXPECT_NE(slurp(sidecar).find("\n    [\"percent_finished\"] = 0.6,\n"), std::string::npos)
        << "three fifths read: " << slurp(sidecar);

    const std::string body = s.pushed();
    EXPECT_NE(body.find("\"progress\":\"" + position + "\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"percentage\":0.6"), std::string::npos) << body;
}

TEST(SharePosition, WithoutTheSidecarOnlyThePushHappens) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Shared s;
    (void)said([&] { velmar_reader::app::share_position(s.sync, *s.doc, s.book, 5, false); });
    EXPECT_FALSE(fs::exists(velmar_reader::kosidecar::sidecar_file(s.book)));
    // Also waits for the push to end before the second share below.
    EXPECT_NE(s.pushed().find("\"percentage\":0.6"), std::string::npos);

    // With sync off nothing is pushed or said, and the sidecar is still written.
    s.sync.account.enabled = false;
    EXPECT_TRUE(said([&] { velmar_reader::app::share_position(s.sync, *s.doc, s.book, 5, true); }).empty());
    // The file was absent after the first share, so this second call is what made it.
    EXPECT_TRUE(fs::exists(velmar_reader::kosidecar::sidecar_file(s.book)));
}

}  // namespace
