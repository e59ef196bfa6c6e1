// calibre's own driver against the daemon, as a calibre user meets it over
// several connections: calibre sends books with their metadata, finds them
// again by their uuid on the next connection (from its cache, and without
// one from the device's own records), reads the read mark the reader set,
// and a book sent again after a title change replaces its earlier file.
// A wrong password ends without calibre complaining of a missing answer.
//
// Each run of calibre-debug is one connection, in a network namespace of
// its own (calibre hears the discovery on its fixed ports; its TCP port is
// ephemeral).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "netns.h"
#include "orvell_platform_linux/child.h"
#include "orvell_records/store.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
namespace child = orvell_platform_linux::child;
using nlohmann::json;
using orvell_testing::TempDir;

// 77 ("skipped") where calibre or a network of the test's own is missing.
bool calibre_here() {
    return orvell_testing::have("calibre-debug") &&
           orvell_testing::run("calibre-debug -c 'import calibre.devices.smart_device_app.driver' >/dev/null 2>&1")
               .has_value();
}

struct Card {
    TempDir dir;
    fs::path books() const { return dir / "books"; }
};

// With VELMAR_RAVIDURA_RECORD set to a file, the exchange of every
// connection is added to it as calibre_exchange.txt holds it: book bytes in
// one line per book, and the test's own notes between connections.
void record(const std::string& text) {
    const char* to = std::getenv("VELMAR_RAVIDURA_RECORD");
    if (!to || !*to) return;
    std::string out;
    std::uint64_t raw = 0;
    std::string direction;
    auto flush = [&] {
        if (raw) out += direction + std::to_string(raw) + " bytes\n";
        raw = 0;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (line.size() > 2 && line.ends_with(" bytes") && line.find('[') == std::string::npos) {
            if (raw && direction != line.substr(0, 2)) flush();
            direction = line.substr(0, 2);
            raw += std::stoull(line.substr(2));
            continue;
        }
        flush();
        if (!line.empty()) out += line + "\n";
    }
    flush();
    orvell_testing::put(to, orvell_testing::slurp(to) + out);
}
void note(const std::string& text) {
    if (const char* to = std::getenv("VELMAR_RAVIDURA_RECORD"); to && *to)
        orvell_testing::put(to, orvell_testing::slurp(to) + "@ " + text + "\n");
}

struct Connection {
    json seen;
    std::string daemon_log;
    std::string calibre_err;
};

// One connection: calibre-debug with the script, calibre's home (its
// settings and its metadata cache) in `home`.
Connection connect(const Card& card, const fs::path& home, json config) {
    config["daemon"] = {VELMAR_RAVIDURA_PROGRAM,
                        "--books",
                        card.books().string(),
                        "--index",
                        (card.dir / "index.tab").string(),
                        "--data",
                        (card.dir / "data").string(),
                        "--state",
                        (card.dir / "run/calibre.txt").string(),
                        "--drive",
                        (card.dir / "drive.json").string(),
                        "--conf",
                        (card.dir / "calibre.conf").string(),
                        "--name",
                        (card.dir / "name").string(),
                        "--bind",
                        "127.0.0.1",
                        "--once"};
    config["daemon_log"] = (card.dir / "daemon.log").string();
    config["record"] = (card.dir / "record.txt").string();
    orvell_testing::put(card.dir / "sync.json", config.dump());
    fs::create_directories(home);
    child::Command plan;
    plan.argv = velmar_ravidura::testing::namespace_words();
    for (std::string a : {std::string("calibre-debug"), std::string("-e"),
                          std::string(VELMAR_RAVIDURA_TESTS "/calibre_sync.py"), (card.dir / "sync.json").string()})
        plan.argv.push_back(a);
    plan.env = child::environment_with({"CALIBRE_CONFIG_DIRECTORY=" + (home / "config").string(),
                                        "CALIBRE_CACHE_DIRECTORY=" + (home / "cache").string(),
                                        "CALIBRE_TEMP_DIR=" + home.string(), "HOME=" + home.string()});
    plan.dir = card.dir.path.string();
    plan.err = child::Stream::Capture;
    plan.time_limit = std::chrono::seconds(150);
    Connection run;
    auto started = child::start(plan);
    EXPECT_TRUE(started) << started.error().message;
    if (!started) return run;
    const child::Outcome done = started->wait();
    run.calibre_err = done.err;
    run.daemon_log = orvell_testing::slurp(card.dir / "daemon.log");
    EXPECT_TRUE(done.succeeded()) << done.describe() << run.calibre_err;
    std::string text = done.out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const auto start = text.rfind('\n');
    run.seen = json::parse(start == std::string::npos ? text : text.substr(start + 1), nullptr, false);
    record(orvell_testing::slurp(card.dir / "record.txt"));
    return run;
}

json book(const std::string& file, int id, const std::string& uuid, const std::string& title, const std::string& author,
          const std::string& sort, std::int64_t modified) {
    return {{"file", file},
            {"id", id},
            {"uuid", uuid},
            {"title", title},
            {"authors", {author}},
            {"author_sort", sort},
            {"last_modified", modified}};
}

// What calibre made of the device's record of a book, by lpath.
const json* listed(const json& list, const std::string& lpath) {
    for (const auto& b : list)
        if (b["lpath"] == lpath) return &b;
    return nullptr;
}

std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CalibreSync, CalibreFindsItsBooksByUuidAndReadsTheirReadMark) {
    if (!calibre_here()) GTEST_SKIP() << "calibre-debug cannot run here";
    if (!velmar_ravidura::testing::can_unshare_network()) GTEST_SKIP() << "no network namespace of the test's own";
    Card card;
    orvell_testing::put(card.books() / "Fiction/Dune - Frank Herbert.epub", "ten bytes!");  // copied by hand
    orvell_testing::put(card.dir / "name", "Libra Test\n");
    // The user syncs calibre's Yes/No column #read with the device.
    orvell_testing::put(card.dir / "calibre.conf", "read-column = #read\n");
    ::chmod((card.dir / "calibre.conf").c_str(), 0600);
    for (auto [name, size] : {std::pair{"lodz.epub", 120'000}, {"amber.epub", 60'000}, {"amber2.epub", 61'000}}) {
        std::string bytes(static_cast<std::size_t>(size), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131u + size) >> 2);
        orvell_testing::put(card.dir / name, bytes);
    }
    json lodz = book((card.dir / "lodz.epub").string(), 7, "5b1f0c64-7d3e-4c8a-9e21-0a6b8f3d2c11", "Łódź nocą",
                     "Zofia Ćwik", "Ćwik, Zofia", 1'700'000'000);
    lodz["series"] = "Noce";
    lodz["series_index"] = 2.5;
    lodz["tags"] = {"Polish", "Night"};
    lodz["languages"] = {"pol"};
    lodz["thumbnail"] = "/9j/4AAQSkZJRgABAQ";
    json amber = book((card.dir / "amber.epub").string(), 1, "9c3e7a10-2b4d-4f6e-8a1c-3d5e7f9a0b12",
                      "The Amber Lantern", "Mara Olsen", "Olsen, Mara", 1'700'000'500);
    // Unread in calibre the one, read the other (not on the device).
    lodz["read"] = false;
    amber["read"] = true;
    const fs::path home = card.dir / "calibre-home";

    // 1. calibre sends two books.
    note("settings: read-column #read");
    note("connection: calibre sends two books");
    Connection first = connect(card, home, {{"send", {lodz, amber}}});
    ASSERT_TRUE(first.seen.is_object()) << first.calibre_err << first.daemon_log;
    ASSERT_FALSE(first.seen.contains("exception")) << first.seen["exception"].get<std::string>() << first.daemon_log;
    ASSERT_EQ(first.seen["sent"].size(), 2u);
    const std::string lodz_lpath = first.seen["sent"][0][0];
    const std::string amber_lpath = first.seen["sent"][1][0];
    EXPECT_EQ(first.seen["daemon_status"], 0) << first.daemon_log;
    EXPECT_EQ(first.seen["complaints"], json::array());

    // The reader finishes one of them.
    orvell_records::speed::Speed finished;
    finished.pages = 40;
    finished.finished = true;
    fs::create_directories(card.dir / "data");
    orvell_records::store::save_speed_in(card.dir / "data", (card.books() / lodz_lpath).string(), finished);
    note("finished: " + lodz_lpath);

    // 2. The next connection, calibre's cache at hand: every book it sent is
    // found in the cache (none removed from it, no metadata asked for), and
    // the read mark comes from the device's book list.
    note("connection: the same calibre again, its cache at hand");
    const json library = {{"7", false}, {"1", true}};
    Connection second = connect(card, home, {{"library", library}, {"known", {lodz, amber}}});
    ASSERT_TRUE(second.seen.is_object()) << second.calibre_err << second.daemon_log;
    ASSERT_FALSE(second.seen.contains("exception")) << second.seen["exception"].get<std::string>();
    EXPECT_EQ(second.seen["cache_removed"], json::array({"removed 0 books from caches"}));
    const json& cached = second.seen["listed"];
    ASSERT_EQ(cached.size(), 3u) << cached.dump();
    ASSERT_TRUE(listed(cached, lodz_lpath) && listed(cached, amber_lpath)) << cached.dump();
    EXPECT_EQ((*listed(cached, lodz_lpath))["uuid"], lodz["uuid"]);
    EXPECT_EQ((*listed(cached, amber_lpath))["uuid"], amber["uuid"]);
    EXPECT_EQ((*listed(cached, lodz_lpath))["is_read"], true);
    // Read in calibre, not opened on the device: calibre's mark stands.
    EXPECT_EQ((*listed(cached, amber_lpath))["is_read"], true);
    EXPECT_EQ((*listed(cached, "Fiction/Dune - Frank Herbert.epub"))["is_read"], false);
    // calibre's sync: the book finished on the device is read in calibre
    // now, and the one read in calibre alone stays read there.
    EXPECT_EQ(second.seen["library_changes"], json::array({json::array({7, true})})) << second.daemon_log;

    // 3. Another calibre (no cache): the device's own records name each book
    // as calibre sent it.
    note("connection: another calibre, no cache");
    Connection third = connect(card, card.dir / "other-calibre", json::object());
    ASSERT_TRUE(third.seen.is_object()) << third.calibre_err << third.daemon_log;
    ASSERT_FALSE(third.seen.contains("exception")) << third.seen["exception"].get<std::string>();
    const json& fresh = third.seen["listed"];
    ASSERT_TRUE(listed(fresh, lodz_lpath)) << fresh.dump();
    const json& l = *listed(fresh, lodz_lpath);
    EXPECT_EQ(l["uuid"], lodz["uuid"]);
    EXPECT_EQ(l["title"], "Łódź nocą");
    EXPECT_EQ(l["authors"], json::array({"Zofia Ćwik"}));
    EXPECT_EQ(l["author_sort"], "Ćwik, Zofia");
    EXPECT_EQ(l["series"], "Noce");
    EXPECT_EQ(l["series_index"], 2.5);
    EXPECT_EQ(l["tags"], json::array({"Polish", "Night"}));
    EXPECT_EQ(l["languages"], json::array({"pol"}));
    EXPECT_EQ(l["last_modified"], "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(l["thumbnail"], lodz["thumbnail"]);
    EXPECT_EQ(l["is_read"], true);
    EXPECT_EQ((*listed(fresh, amber_lpath))["title"], "The Amber Lantern");
    // A book copied by hand keeps its name from the file.
    ASSERT_TRUE(listed(fresh, "Fiction/Dune - Frank Herbert.epub"));
    EXPECT_EQ((*listed(fresh, "Fiction/Dune - Frank Herbert.epub"))["title"], "Dune");

    // 4. That calibre (no cache to reuse the file name from) sends a book
    // again after its title changed: the earlier file is replaced, under
    // its name, and the reader's state stays with it.
    json renamed = amber;
    renamed["file"] = (card.dir / "amber2.epub").string();
    renamed["title"] = "The Amber Lantern (revised)";
    renamed["last_modified"] = 1'700'900'000;
    orvell_records::store::save_speed_in(card.dir / "data", (card.books() / amber_lpath).string(), finished);
    note("finished: " + amber_lpath);
    note("connection: a third calibre, no cache, sends a book again after its title changed");
    Connection fourth = connect(card, card.dir / "third-calibre", {{"again", renamed}});
    ASSERT_TRUE(fourth.seen.is_object()) << fourth.calibre_err << fourth.daemon_log;
    ASSERT_FALSE(fourth.seen.contains("exception")) << fourth.seen["exception"].get<std::string>();
    ASSERT_EQ(fourth.seen["again"].size(), 1u);
    EXPECT_EQ(fourth.seen["again"][0][0], amber_lpath) << fourth.daemon_log;
    EXPECT_EQ(files_under(card.books()), (std::vector<std::string>{".velmar-calibre-books.sqlite", amber_lpath,
                                                                   "Fiction/Dune - Frank Herbert.epub", lodz_lpath}));
    EXPECT_TRUE(orvell_testing::slurp(card.books() / amber_lpath) == orvell_testing::slurp(card.dir / "amber2.epub"))
        << "the file on the card is the book sent again";
    const json* again = listed(fourth.seen["listed_after"], amber_lpath);
    ASSERT_TRUE(again) << fourth.seen["listed_after"].dump();
    EXPECT_EQ((*again)["uuid"], amber["uuid"]);
    EXPECT_EQ((*again)["title"], "The Amber Lantern (revised)");
    EXPECT_EQ((*again)["is_read"], true);
    EXPECT_EQ(fourth.seen["complaints"], json::array());
}

TEST(CalibreSync, AWrongPasswordIsAnsweredAsCalibreWaitsForIt) {
    if (!calibre_here()) GTEST_SKIP() << "calibre-debug cannot run here";
    if (!velmar_ravidura::testing::can_unshare_network()) GTEST_SKIP() << "no network namespace of the test's own";
    Card card;
    orvell_testing::put(card.dir / "name", "Libra Test\n");
    orvell_testing::put(card.dir / "calibre.conf", "password = not it\n");
    ::chmod((card.dir / "calibre.conf").c_str(), 0600);
    note("card: a new one, the device's password: not it");
    note("connection: calibre's password is another");
    Connection run = connect(card, card.dir / "calibre-home", {{"password", "s3cret pass"}});
    ASSERT_TRUE(run.seen.is_object()) << run.calibre_err << run.daemon_log;
    EXPECT_EQ(run.seen["opened"], false);
    EXPECT_EQ(run.seen["complaints"], json::array()) << run.calibre_err;
    EXPECT_EQ(run.calibre_err.find("Traceback"), std::string::npos) << run.calibre_err;
    EXPECT_NE(run.daemon_log.find("velmar-calibred: calibre refused the password"), std::string::npos);
    EXPECT_EQ(run.seen["daemon_status"], 0);
}

}  // namespace
