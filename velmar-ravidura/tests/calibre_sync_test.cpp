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
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "calibre_store.h"
#include "lib.h"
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
    config["result"] = (card.dir / "result.json").string();
    fs::remove(card.dir / "result.json");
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
    plan.time_limit = std::chrono::seconds(config.value("alarm", 120) + 30);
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
    // The whole result is in its file; what the runner captured may be cut.
    run.seen = fs::exists(card.dir / "result.json")
                   ? json::parse(orvell_testing::slurp(card.dir / "result.json"), nullptr, false)
                   : json::parse(start == std::string::npos ? text : text.substr(start + 1), nullptr, false);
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

// ---- calibre's metadata kept whatever happens to the card ----

// The books calibre_sync.py makes ("generate"): book i is "Book {i:05}".
std::string generated_uuid(int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", i);
    return buf;
}

// The books on the card, as lpaths: the daemon's own hidden files aside.
std::vector<std::string> books_on(const Card& card) {
    std::vector<std::string> out;
    for (const auto& f : files_under(card.books()))
        if (!f.starts_with('.') && f.find("/.") == std::string::npos) out.push_back(f);
    return out;
}

// Every book on the card is one calibre made and sent, and a calibre
// without a cache (so only the device's own records speak) lists it under
// the uuid and the title it was sent with: calibre matches every book that
// landed. How many there are.
std::size_t expect_all_matched(const Card& card, const json& listed_books) {
    const std::regex number("Book (\\d{5})");
    std::size_t matched = 0;
    for (const std::string& lpath : books_on(card)) {
        std::smatch m;
        if (!std::regex_search(lpath, m, number)) {
            ADD_FAILURE() << lpath << " is not a book calibre sent";
            continue;
        }
        const int i = std::stoi(m[1]);
        const json* b = listed(listed_books, lpath);
        if (!b) {
            ADD_FAILURE() << lpath << " is not listed";
            continue;
        }
        EXPECT_EQ((*b)["uuid"], generated_uuid(i)) << lpath;
        EXPECT_EQ((*b)["title"], "Book " + std::string(m[1])) << lpath;
        matched += (*b)["uuid"] == generated_uuid(i) ? 1 : 0;
    }
    EXPECT_EQ(listed_books.size(), books_on(card).size());
    return matched;
}

// The card, listed by a calibre that never saw this device.
json listed_by_a_new_calibre(const Card& card, const std::string& name, int alarm = 120) {
    note("connection: a new calibre, no cache, lists the device");
    Connection run = connect(card, card.dir / name, {{"alarm", alarm}});
    EXPECT_TRUE(run.seen.is_object()) << run.calibre_err << run.daemon_log;
    if (!run.seen.is_object()) return json::array();
    EXPECT_FALSE(run.seen.contains("exception")) << run.seen["exception"].get<std::string>() << run.daemon_log;
    EXPECT_EQ(run.seen["complaints"], json::array());
    return run.seen["listed"];
}

// A small file system of the test's own for the books, in a mount namespace
// of this thread's (the programs the test starts share it; nothing of it is
// seen outside); the reason when it cannot be made.
std::string small_card(const fs::path& at, const char* size) {
    static const std::string unshared = [] {
        if (::geteuid() != 0) return std::string("a tmpfs card needs root");
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no mount namespace of the test's own: ") + std::strerror(errno);
        return std::string();
    }();
    if (!unshared.empty()) return unshared;
    fs::create_directories(at);
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
};

// A nearly full card: the books fit (calibre's own check passes) but their
// covers fill the card. Each book the daemon takes is kept with its
// metadata; the first whose record does not fit is refused to calibre in
// the daemon's sentence, before its bytes are sent; and calibre matches
// every book that landed, with its cover.
TEST(CalibreStoreSync, ANearlyFullCardRefusesTheBookWhoseRecordDoesNotFit) {
    if (!calibre_here()) GTEST_SKIP() << "calibre-debug cannot run here";
    if (!velmar_ravidura::testing::can_unshare_network()) GTEST_SKIP() << "no network namespace of the test's own";
    Card card;
    if (const std::string why = small_card(card.books(), "8m"); !why.empty()) GTEST_SKIP() << why;
    Unmount unmount{card.books()};
    orvell_testing::put(card.dir / "name", "Libra Test\n");
    note("card: an 8 MiB tmpfs");
    note("connection: calibre sends 40 books of 20 kB with covers of 253 KiB");
    Connection first =
        connect(card, card.dir / "calibre-home",
                {{"generate", {{"count", 40}, {"bytes", 20'000}, {"cover_every", 1}, {"cover_bytes", 190'000}}}});
    ASSERT_TRUE(first.seen.is_object()) << first.calibre_err << first.daemon_log;
    ASSERT_FALSE(first.seen.contains("exception")) << first.seen["exception"].get<std::string>() << first.daemon_log;
    ASSERT_TRUE(first.seen.contains("send_error")) << first.daemon_log;
    EXPECT_TRUE(first.seen["send_error_details"].get<std::string>().starts_with("There is no room on this device for "))
        << first.seen["send_error_details"];
    EXPECT_EQ(first.seen["daemon_status"], 0) << first.daemon_log;
    const std::size_t landed = books_on(card).size();
    EXPECT_GT(landed, 0u);
    EXPECT_LT(landed, 40u);

    const json listed_books = listed_by_a_new_calibre(card, "other-calibre");
    EXPECT_EQ(expect_all_matched(card, listed_books), landed);
    for (const auto& b : listed_books) {
        ASSERT_TRUE(b["thumbnail"].is_string()) << b["lpath"];
        EXPECT_EQ(b["thumbnail"].get<std::string>().size(), 190'000u) << b["lpath"];
    }
}

// A SIGKILL (a power cut) while calibre sends a batch: every book the daemon
// said it took is on the card, and calibre matches each of them after the
// restart; nothing half-received is left.
TEST(CalibreStoreSync, AKillInTheMiddleOfABatchLosesNoBookThatLanded) {
    if (!calibre_here()) GTEST_SKIP() << "calibre-debug cannot run here";
    if (!velmar_ravidura::testing::can_unshare_network()) GTEST_SKIP() << "no network namespace of the test's own";
    Card card;
    orvell_testing::put(card.dir / "name", "Libra Test\n");
    note("connection: calibre sends 150 books; the daemon is killed once it took book 60");
    Connection first =
        connect(card, card.dir / "calibre-home",
                {{"generate", {{"count", 150}, {"bytes", 3'000}, {"cover_every", 10}, {"cover_bytes", 20'000}}},
                 {"kill_at", 60}});
    ASSERT_TRUE(first.seen.is_object()) << first.calibre_err << first.daemon_log;
    EXPECT_TRUE(first.seen.contains("send_error")) << first.daemon_log;
    EXPECT_EQ(first.seen["daemon_status"], -9) << first.daemon_log;
    const std::size_t landed = books_on(card).size();
    EXPECT_GE(landed, 60u);
    EXPECT_LT(landed, 150u);

    const json listed_books = listed_by_a_new_calibre(card, "other-calibre");
    EXPECT_EQ(expect_all_matched(card, listed_books), landed);
    for (const auto& f : files_under(card.books()))
        EXPECT_FALSE(velmar_ravidura::library::is_temporary_name(fs::path(f).filename().string())) << f;
}

// 600 books whose records are each near their bound (tags of 60 kB), every
// tenth with a cover at its bound: the store holds them all, and a calibre
// without a cache reads every one back whole.
TEST(CalibreStoreSync, SixHundredBooksAtTheRecordBoundAreAllReadBack) {
    if (!calibre_here()) GTEST_SKIP() << "calibre-debug cannot run here";
    if (!velmar_ravidura::testing::can_unshare_network()) GTEST_SKIP() << "no network namespace of the test's own";
    Card card;
    orvell_testing::put(card.dir / "name", "Libra Test\n");
    note("connection: calibre sends 600 books with 60 kB of tags each, every tenth with a cover of 253 KiB");
    Connection first = connect(
        card, card.dir / "calibre-home",
        {{"generate",
          {{"count", 600}, {"bytes", 1'000}, {"tags_bytes", 60'000}, {"cover_every", 10}, {"cover_bytes", 190'000}}},
         {"alarm", 900}});
    ASSERT_TRUE(first.seen.is_object()) << first.calibre_err << first.daemon_log;
    ASSERT_FALSE(first.seen.contains("exception")) << first.seen["exception"].get<std::string>() << first.daemon_log;
    EXPECT_FALSE(first.seen.contains("send_error")) << first.seen.value("send_error_details", "");
    ASSERT_EQ(books_on(card).size(), 600u);

    const json listed_books = listed_by_a_new_calibre(card, "other-calibre", 900);
    EXPECT_EQ(expect_all_matched(card, listed_books), 600u);
    std::size_t covers = 0;
    for (const auto& b : listed_books) {
        EXPECT_EQ(b["tags"].size(), 600u) << b["lpath"];
        if (b["thumbnail"].is_string()) {
            EXPECT_EQ(b["thumbnail"].get<std::string>().size(), 190'000u) << b["lpath"];
            ++covers;
        }
    }
    EXPECT_EQ(covers, 60u);
}

// The earlier version's file planted on the card with millions of bad
// lines around the records of the books there: it is read through once,
// its good records carried over, the file set aside; calibre matches the
// books.
TEST(CalibreStoreSync, AnEarlierFileOfBadLinesIsCarriedOverAndSetAside) {
    if (!calibre_here()) GTEST_SKIP() << "calibre-debug cannot run here";
    if (!velmar_ravidura::testing::can_unshare_network()) GTEST_SKIP() << "no network namespace of the test's own";
    Card card;
    orvell_testing::put(card.dir / "name", "Libra Test\n");
    const fs::path old = card.books() / std::string(velmar_ravidura::calibre_store::OLD_FILE_NAME);
    {
        fs::create_directories(card.books());
        std::FILE* f = std::fopen(old.c_str(), "w");
        ASSERT_TRUE(f);
        const std::string header = std::string(velmar_ravidura::calibre_store::HEADER) + "\n";
        std::fwrite(header.data(), 1, header.size(), f);
        for (int i = 0; i < 3; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Ferro, Ana/Book %05d - Ana Ferro.epub", i);
            const std::string bytes = "a book " + std::to_string(i);
            orvell_testing::put(card.books() / name, bytes);
            velmar_ravidura::calibre_store::KeptBook b;
            b.lpath = name;
            b.size = bytes.size();
            b.uuid = generated_uuid(i);
            char title[32];
            std::snprintf(title, sizeof title, "Book %05d", i);
            b.title = title;
            b.authors = {"Ana Ferro"};
            for (int j = 0; j < 1'000'000; ++j) std::fwrite("{\n", 1, 2, f);
            const std::string line = velmar_ravidura::calibre_store::to_line(b) + "\n";
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fclose(f);
    }
    const std::string planted = orvell_testing::slurp(old);
    note("card: three books and the earlier file of their metadata among 3,000,000 bad lines");
    const json listed_books = listed_by_a_new_calibre(card, "other-calibre");
    EXPECT_EQ(expect_all_matched(card, listed_books), 3u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(orvell_testing::slurp(card.books() / std::string(velmar_ravidura::calibre_store::OLD_CARRIED_NAME)) ==
                planted)
        << "the file is set aside whole";
    const std::string log = orvell_testing::slurp(card.dir / "daemon.log");
    EXPECT_NE(log.find("carried the metadata of 3 book(s) over from " + old.string()), std::string::npos) << log;
    EXPECT_NE(log.find("(3000000 line(s) not used: line 2 is not JSON"), std::string::npos) << log;
}

}  // namespace
