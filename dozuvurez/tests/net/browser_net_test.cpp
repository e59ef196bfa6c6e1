// The browser pages in a real browser: headless Chromium in the peer
// namespace runs the pages' scripts against the server on wlan0, as a phone
// on the same Wi-Fi would (tests/peer/browser_pages.py drives it).
#include <nlohmann/json.hpp>

#include "server_fixture.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using dozuvurez::test::Child;
namespace srv = dozuvurez::http::server;

namespace {

srv::WebI18n texts() {
    return {"Waiting", "Enter PIN", "Invalid PIN", "Too many attempts", "Rejected", "Upload rejected", "Busy",
            "Files",   "File name", "Size",        "Drop files here"};
}

// What the driver printed: the prompts in order, the page's last state, and
// its notes of what the page did (each request and its answer, each prompt
// and how it closed), which a failed check shows.
struct PageRun {
    std::vector<std::string> prompts;
    nlohmann::json result;
    std::vector<std::string> notes;

    std::string told() const {
        std::string out = "\nthe page's last state: " + (result.is_null() ? std::string("none") : result.dump());
        out += "\nwhat the page did, as the browser driver saw it:";
        for (const auto& n : notes) out += "\n  " + n;
        return out;
    }
};

// The driver waits for each thing the browser does with a guard of its own
// (GUARD in browser_pages.py, 120 s), and when one passes it says what it
// waited for and ends. The test's own guard is longer, for a driver that
// hangs past its guards: stopped, it says on standard error where it was.
constexpr auto kDriverSilence = std::chrono::seconds(300);

PageRun drive(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {orvell_testing::kPython, DOZUVUREZ_BROWSER_PY});
    Child c(argv, Child::Where::Peer);
    PageRun out;
    while (auto l = c.line(kDriverSilence)) {
        if (l->starts_with("prompt ")) out.prompts.push_back(nlohmann::json::parse(l->substr(7)));
        if (l->starts_with("result ")) out.result = nlohmann::json::parse(l->substr(7));
        if (l->starts_with("note ")) out.notes.push_back(nlohmann::json::parse(l->substr(5)));
    }
    if (!c.output_ended()) {
        ADD_FAILURE() << "the browser driver printed nothing for " << kDriverSilence.count()
                      << " s; stopped, it says above where it was" << out.told();
        c.stop();
        return out;
    }
    const int status = c.wait(orvell_testing::kGuard);
    EXPECT_EQ(status, 0) << (status == -1 ? "the browser driver did not end, or was killed"
                                          : "the browser driver failed")
                         << "; its reason is on standard error above" << out.told();
    return out;
}

class Browser : public test::ServerNet {
protected:
    std::string page(std::uint16_t port, const std::string& query = "") {
        return "https://10.77.0.1:" + std::to_string(port) + "/" + query;
    }
    std::string profile(const char* name) {
        auto p = dir.path / name;
        std::filesystem::create_directories(p);
        return p.string();
    }
};

}  // namespace

TEST_F(Browser, UploadPageAsksForThePinAndSendsTheFile) {
    srv::WebSettings web;
    web.i18n = texts();
    web.receive = true;
    std::uint16_t port = start_server({.pin = std::string("4711"), .web = web});
    ASSERT_NE(port, 0);
    std::string data(300000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    auto file = dir.file("out/Ünïcode book.epub", data);

    // A wrong PIN first: the page asks again, saying why.
    PageRun r = drive({"upload", "--url", page(port), "--profile", profile("p1"), "--file", file.string(), "--hint",
                       "Drop files here", "--pin", "0000", "--pin", "4711"});
    EXPECT_EQ(r.prompts, (std::vector<std::string>{"Enter PIN", "Enter PIN\nInvalid PIN"})) << r.told();
    ASSERT_TRUE(r.result.is_object()) << "the page's state never came" << r.told();
    EXPECT_EQ(r.result["progress"], "1/1 file(s)") << r.told();
    EXPECT_TRUE(r.result["progressShown"]) << r.result.dump();
    EXPECT_FALSE(r.result["statusShown"]) << "no error after a finished upload: " << r.result.dump();
    EXPECT_EQ(orvell_testing::slurp(rules.inbox / "Ünïcode book.epub"), data) << "the bytes the browser read";
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_TRUE(offer_fingerprints[0].empty()) << "a browser shows no certificate";

    // The app wants none of the files: 204, which the page reads as a
    // refusal. The PIN from the address is used without a prompt.
    {
        std::lock_guard lock(mu_);
        rules.accept = std::set<std::string>{};
    }
    PageRun none = drive({"upload", "--url", page(port, "?pin=4711"), "--profile", profile("p2"), "--file",
                          file.string(), "--hint", "Drop files here"});
    EXPECT_TRUE(none.prompts.empty()) << none.told();
    ASSERT_TRUE(none.result.is_object()) << "the page's state never came" << none.told();
    EXPECT_EQ(none.result["status"], "Upload rejected") << none.told();
    EXPECT_TRUE(none.result["statusShown"]) << none.result.dump();
    EXPECT_TRUE(none.result["statusError"]) << none.result.dump();

    // A dismissed prompt ends the attempt with the PIN text.
    PageRun gave_up = drive({"upload", "--url", page(port), "--profile", profile("p3"), "--file", file.string(),
                             "--hint", "Drop files here"});
    EXPECT_EQ(gave_up.prompts, (std::vector<std::string>{"Enter PIN"})) << gave_up.told();
    ASSERT_TRUE(gave_up.result.is_object()) << "the page's state never came" << gave_up.told();
    EXPECT_EQ(gave_up.result["status"], "Invalid PIN") << gave_up.told();
    EXPECT_TRUE(gave_up.result["statusError"]) << gave_up.result.dump();
    EXPECT_EQ(offers.size(), 2u) << "neither the refused PIN nor the dismissed prompt reached the app";
}

TEST_F(Browser, DownloadPageListsTheFilesAndTheBrowserSavesOne) {
    auto [tx, rx] = rt::channel<srv::WebSendEvent>(4);
    std::string data(150000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 3);
    auto shared_file = dir.file("share/a.bin", data);
    srv::WebSettings web;
    web.i18n = texts();
    web.send = srv::WebSendSettings{
        {{"f1", {"f1", "<b>notes</b>.txt", data.size(), "text/plain", std::nullopt, std::nullopt, std::nullopt}},
         {"f2", {"f2", "second.bin", 2048, "application/octet-stream", std::nullopt, std::nullopt, std::nullopt}}},
        tx,
        std::string("2468")};
    std::uint16_t port = start_server({.web = web});
    ASSERT_NE(port, 0);
    rt::spawn(run.executor(), [](rt::Receiver<srv::WebSendEvent> rx, std::string path) -> rt::Task<void> {
        while (auto ev = co_await rx.recv()) {
            if (auto* d = std::get_if<srv::web_event::DownloadRequest>(&*ev)) {
                d->answer.send(true);
            } else if (auto* f = std::get_if<srv::web_event::FileDownload>(&*ev)) {
                f->answer.send(model::transfer::FileContent::path(path));
            }
        }
    }(std::move(rx), shared_file.string()));

    auto saved = profile("saved");
    PageRun r = drive({"download", "--url", page(port), "--profile", profile("p1"), "--dir", saved, "--pin", "2468"});
    EXPECT_EQ(r.prompts, (std::vector<std::string>{"Enter PIN"})) << r.told();
    ASSERT_TRUE(r.result.is_object()) << "the page's state never came" << r.told();
    EXPECT_EQ(r.result["status"], "Files (2)") << r.told();
    ASSERT_EQ(r.result["links"].size(), 2u);
    // The name is shown as text, not read as markup.
    EXPECT_EQ(r.result["links"][0]["text"], "1<b>notes</b>.txt146.5 KB");
    EXPECT_EQ(r.result["links"][1]["text"], "2second.bin2.0 KB");
    ASSERT_TRUE(r.result.contains("download"));
    EXPECT_EQ(r.result["download"]["state"], "completed");
    std::string name = r.result["download"]["name"];
    EXPECT_EQ(orvell_testing::slurp(std::filesystem::path(saved) / name), data);
}
