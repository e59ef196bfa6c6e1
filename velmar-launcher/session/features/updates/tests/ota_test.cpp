#include "features/updates/ota.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "features/updates/packages.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "update_tree.h"

namespace {

namespace fs = std::filesystem;
namespace pk = velmar_launcher::features::updates;
using namespace std::chrono_literals;
using orvell_testing::put;
using orvell_testing::slurp;

const orvell_platform::DeviceProfile* profile(orvell_platform::RemarkableGeneration g) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == g) return e.profile;
    return nullptr;
}
const orvell_platform::DeviceProfile* rm2() { return profile(orvell_platform::RemarkableGeneration::Remarkable2); }

TEST(UpdateAddress, WhereTheSessionMayFetchFrom) {
    struct Case {
        std::string address;
        bool local, allowed;
    };
    for (const Case& c : {
             Case{"https://updates.example/listing.json", false, true},
             Case{"https://", false, false},
             Case{"https:///listing.json", false, false},
             Case{"https://user@updates.example/", false, false},
             Case{"https://updates.example/a b", false, false},
             Case{"https://updates.example/\x7f", false, false},
             Case{"https://x/" + std::string(2038, 'a'), false, true},
             Case{"https://x/" + std::string(2039, 'a'), false, false},
             Case{"http://192.168.1.20:8080/listing.json", true, true},
             Case{"http://10.1.2.3/l", true, true},
             Case{"http://127.0.0.1:9/l", true, true},
             Case{"http://172.16.0.1/l", true, true},
             Case{"http://172.31.255.255/l", true, true},
             Case{"http://172.32.0.1/l", true, false},
             Case{"http://updates.local/l", true, false},
             Case{"http://192.168.1.20/l", false, false},
             Case{"http://192.168.1/l", true, false},
             Case{"http://192.168.1.256/l", true, false},
             Case{"http://8.8.8.8/l", true, false},
             Case{"ftp://10.0.0.1/l", true, false},
         }) {
        EXPECT_EQ(pk::address_allowed(c.address, c.local), c.allowed) << c.address << (c.local ? " local" : "");
    }
}

TEST(UpdateListing, TheRulesInTheirOrder) {
    const std::string good = R"({"schema":1,"platform":"remarkable-1","url":"https://u.example/p.orvell",)"
                             R"("size":1000,"build":42,"version":"4.2"})";
    auto offer = pk::parse_listing(good, "remarkable-1", false);
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(*offer, (pk::UpdateOffer{1000, 42, "https://u.example/p.orvell", "4.2"}));

    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        std::string listing;
        std::string error;
    };
    for (const Case& c : {
             Case{"not json", "Invalid update listing."},
             Case{"[1,2]", "Update listing is for another device."},
             Case{with("\"schema\":1", "\"schema\":2"), "Update listing is for another device."},
             Case{with("\"schema\":1", "\"schema\":\"1\""), "Update listing is for another device."},
             Case{with("remarkable-1", "remarkable-paper-pure"), "Update listing is for another device."},
             Case{with("https://u.example/p.orvell", "http://u.example/p"), "Unsafe update address."},
             Case{with("\"size\":1000", "\"size\":0"), "Invalid update size."},
             Case{with("\"size\":1000", "\"size\":1073741825"), "Invalid update size."},
             Case{with("\"size\":1000", "\"size\":-1"), "Invalid update size."},
             Case{with("\"build\":42", "\"build\":0"), "Invalid update build."},
             Case{with("\"build\":42", "\"build\":1e3"), "Invalid update build."},
             Case{with("\"4.2\"", "\"" + std::string(41, 'v') + "\""), "Invalid update version."},
             Case{with("\"4.2\"", "\"\""), "Invalid update version."},
             Case{with("\"4.2\"", "\"4.2\\u0085\""), "Invalid update version."},
             Case{with("\"4.2\"", "\"4.2\\n\""), "Invalid update version."},
         }) {
        auto r = pk::parse_listing(c.listing, "remarkable-1", false);
        ASSERT_FALSE(r) << c.listing;
        EXPECT_EQ(r.error(), c.error) << c.listing;
    }
    EXPECT_TRUE(pk::parse_listing(with("\"4.2\"", "\"" + std::string(40, 'v') + "\""), "remarkable-1", false));

    std::string exact = good;
    exact.insert(exact.size() - 1, std::string(pk::kListingLimit - good.size(), ' '));
    ASSERT_EQ(exact.size(), pk::kListingLimit);
    EXPECT_TRUE(pk::parse_listing(exact, "remarkable-1", false));
    auto over = pk::parse_listing(exact + " ", "remarkable-1", false);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Update listing is too large.");
}

TEST(UpdateSpace, FiveTimesTheBuildAndSixtyFourMiB) {
    EXPECT_TRUE(pk::enough_space(5 * 1000 + 67108864, 1000));
    EXPECT_FALSE(pk::enough_space(5 * 1000 + 67108863, 1000));
    EXPECT_FALSE(pk::enough_space(UINT64_MAX, UINT64_MAX / 2));
    EXPECT_EQ(pk::platform_word(profile(orvell_platform::RemarkableGeneration::Remarkable1)), "remarkable-1");
    EXPECT_EQ(pk::platform_word(profile(orvell_platform::RemarkableGeneration::PaperPure)), "remarkable-paper-pure");
    EXPECT_EQ(pk::platform_word(profile(orvell_platform::RemarkableGeneration::None)), std::nullopt);
}

// A local HTTP server (Python's) serving files of a folder, a stream with
// no length, and files sent slowly.
constexpr const char* kServer = R"(import http.server, os, sys, time
root = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *a): pass
    def do_GET(self):
        try:
            if self.path.startswith("/nolength/"):
                n = int(self.path.split("/")[2])
                self.send_response(200); self.end_headers()
                while n > 0:
                    self.wfile.write(b"x" * min(4096, n)); self.wfile.flush(); n -= 4096
                return
            slow = self.path.startswith("/slow/")
            f = os.path.join(root, self.path[6 if slow else 1:])
            if not os.path.isfile(f):
                self.send_error(404); return
            data = open(f, "rb").read()
            self.send_response(200); self.send_header("Content-Length", str(len(data))); self.end_headers()
            for i in range(0, len(data), 4096):
                self.wfile.write(data[i:i + 4096]); self.wfile.flush()
                if slow: time.sleep(0.05)
        except (BrokenPipeError, ConnectionResetError):
            pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

class OverTheAir : public testing::Test {
protected:
    void SetUp() override {
        if (!fixtures::have_tools() || !orvell_testing::have("curl"))
            GTEST_SKIP() << "curl or the package tools missing";
        tree = std::make_unique<update_tree::Tree>(d / "tree");
        root = tree->root;
        fs::create_directories(root / "bin");
        fs::create_symlink("/usr/bin/curl", root / "bin/curl");
        fs::create_directories(d / "www");
        put(d / "server.py", kServer);
        orvell_platform_linux::child::Command plan;
        plan.argv = {orvell_testing::kPython, (d / "server.py").string(), (d / "www").string()};
        plan.err = orvell_platform_linux::child::Stream::Null;
        auto started = orvell_platform_linux::child::start(plan);
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return server.output().find('\n') != std::string::npos; },
            [&] {
                server.pump();
                std::this_thread::sleep_for(10ms);
            });
        ASSERT_NE(server.output().find('\n'), std::string::npos) << "the server never came up";
        base = "http://127.0.0.1:" + std::string(orvell_platform::text::trim(server.output()));
        put(root / "preferences/ota-local-test", "");
    }
    std::vector<pk::UpdateJobMessage> run(std::optional<pk::UpdateOffer> offer) {
        auto [tx, rx] = velmar_launcher::machinery::channel<pk::UpdateJobMessage>();
        pk::run_update_job({root, offer, cancel, rm2()}, tx);
        std::vector<pk::UpdateJobMessage> all;
        while (auto m = rx.try_receive()) all.push_back(std::move(*m));
        return all;
    }
    static std::string failure(const std::vector<pk::UpdateJobMessage>& m) {
        if (m.empty()) return "(nothing)";
        auto* f = std::get_if<pk::Failure>(&m.back());
        return f ? f->text : "(no failure)";
    }
    bool work_folders_left() {
        for (const auto& e : fs::directory_iterator(root / "run"))
            if (e.path().filename().string().starts_with("ota-")) return true;
        return false;
    }
    // A runtime build in the server's folder and its offer.
    pk::UpdateOffer publish(unsigned long long build) {
        const fs::path file = tree->package(d / "www/orvell.orvell", "orvell", build, "runtime");
        return {fs::file_size(file), build, base + "/orvell.orvell", "1.0." + std::to_string(build)};
    }
    void listing(const pk::UpdateOffer& o) {
        put(d / "www/listing.json", R"({"schema":1,"platform":"remarkable-1","url":")" + o.url + R"(","size":)" +
                                        std::to_string(o.size) + R"(,"build":)" + std::to_string(o.build) +
                                        R"(,"version":")" + o.version + "\"}");
        put(root / "preferences/ota-url", "  " + base + "/listing.json\n");
    }

    orvell_testing::TempDir d;
    std::unique_ptr<update_tree::Tree> tree;
    fs::path root;
    orvell_platform_linux::child::Child server;
    std::string base;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(OverTheAir, TheListingIsFetchedWithCurlFromALocalAddress) {
    const auto o = publish(30);
    listing(o);
    auto m = run(std::nullopt);
    ASSERT_FALSE(m.empty());
    auto* offered = std::get_if<pk::Offered>(&m.back());
    ASSERT_TRUE(offered) << failure(m);
    EXPECT_EQ(offered->offer, o);
    EXPECT_FALSE(work_folders_left());

    fs::remove(root / "preferences/ota-local-test");
    EXPECT_EQ(failure(run(std::nullopt)), "An HTTPS update address is required.");
}

TEST_F(OverTheAir, ListingsPastTheCapAreStopped) {
    // Announced as too long, curl stops before it starts; sent without a
    // length, the runner stops it when the file grows past the cap, also
    // when curl finished before the runner looked (or curl stops it, when
    // it counts itself).
    put(root / "preferences/ota-url", base + "/big.json");
    put(d / "www/big.json", std::string(pk::kListingLimit + 1, ' '));
    const std::string announced = failure(run(std::nullopt));
    EXPECT_NE(announced.find("curl: (63)"), std::string::npos) << announced;
    put(root / "preferences/ota-url", base + "/nolength/400000");
    const std::string stopped = failure(run(std::nullopt));
    EXPECT_TRUE(stopped == "Transfer cancelled." || stopped.find("curl: (63)") != std::string::npos) << stopped;
    EXPECT_FALSE(work_folders_left());
    put(root / "preferences/ota-url", base + "/missing.json");
    const std::string missing = failure(run(std::nullopt));
    EXPECT_TRUE(std::regex_search(missing, std::regex("(^|\\D)404(\\D|$)"))) << missing;
}

TEST_F(OverTheAir, ADownloadIsCheckedAndMovedIntoUpdates) {
    const auto o = publish(31);
    // The verifier notes the folder the download waits in: private to the
    // session, whose verifier and installer run as root.
    fs::rename(root / "startup/package-worker", root / "startup/package-worker.real");
    standins::script(root / "startup/package-worker", "stat -c '%a %F' \"$(dirname \"$2\")\" >" +
                                                          (d / "work-folder").string() + "\nexec " +
                                                          (root / "startup/package-worker.real").string() + " \"$@\"");
    auto m = run(o);
    EXPECT_EQ(slurp(d / "work-folder"), "700 directory\n");
    ASSERT_FALSE(m.empty());
    auto* done = std::get_if<pk::Downloaded>(&m.back());
    ASSERT_TRUE(done) << failure(m);
    EXPECT_EQ(done->file.parent_path(), root / "books/Updates");
    EXPECT_TRUE(done->file.filename().string().starts_with("ota-runtime-orvell-31-"));
    EXPECT_EQ(slurp(done->file), slurp(d / "www/orvell.orvell"));
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](auto& x) { return std::holds_alternative<pk::Verifying>(x); }));
    EXPECT_TRUE(std::holds_alternative<pk::Progress>(m.front()));
    EXPECT_FALSE(work_folders_left());
}

TEST_F(OverTheAir, WhatDoesNotMatchTheOfferIsRefused) {
    auto o = publish(32);
    struct Case {
        pk::UpdateOffer offer;
        std::string error;
    };
    pk::UpdateOffer longer = o, other_build = o, other_version = o;
    longer.size += 1;
    other_build.build = 33;
    other_version.version = "9.9";
    for (const Case& c : {Case{longer, "Incomplete update download. Try again."},
                          Case{other_build, "Signed package differs from the update listing."},
                          Case{other_version, "Signed package differs from the update listing."}}) {
        EXPECT_EQ(failure(run(c.offer)), c.error);
        EXPECT_FALSE(work_folders_left());
    }
    tree->package(d / "www/orvell.orvell", "orvell", 32, "runtime", false);
    o.size = fs::file_size(d / "www/orvell.orvell");
    EXPECT_EQ(failure(run(o)), "Package signature is not trusted");
    EXPECT_TRUE(fs::is_empty(root / "books/Updates"));
}

TEST_F(OverTheAir, ThePagesOfferDownloadAndCancel) {
    auto o = publish(40);
    listing(o);
    pk::View view;
    velmar_launcher::features::Navigation nav{"update", ""};
    auto p = pk::Packages::load(root, "1.0 · Build 1", view, rm2());
    auto settle = [&] {
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return !p->job_in_flight(); },
            [&] {
                p->poll(nav, view, false);
                std::this_thread::sleep_for(5ms);
            }))
            << "a job never ended";
    };
    pk::update_check(*p, view);
    settle();
    ASSERT_TRUE(p->offer) << view.update_message;
    EXPECT_EQ(view.update_title, "Orvell 1.0.40 \u00B7 Build 40");
    EXPECT_TRUE(view.update_can_install);

    pk::update_download(*p, view);
    settle();
    EXPECT_EQ(view.update_message, "");
    EXPECT_FALSE(p->offer);
    ASSERT_EQ(p->packages.size(), 1u);
    EXPECT_TRUE(p->packages[0].verified) << "what the download checked needs no second check";
    EXPECT_EQ(view.update_detail, "Signature and files verified");

    // The same build installed: the check finds nothing new.
    tree->installed("orvell", 40, "runtime");
    pk::update_check(*p, view);
    settle();
    EXPECT_EQ(view.update_message, "Orvell is up to date.");
    EXPECT_FALSE(p->offer);

    // Leaving the page during a slow download ends it.
    fs::remove(tree->root / "packages/installed/runtime-orvell.json");
    o = publish(41);
    o.url = base + "/slow/orvell.orvell";
    listing(o);
    for (const auto& e : fs::directory_iterator(root / "books/Updates")) fs::remove(e.path());
    pk::update_check(*p, view);
    settle();
    ASSERT_TRUE(p->offer) << view.update_message;
    pk::update_download(*p, view);
    std::this_thread::sleep_for(100ms);
    nav.current_page = "home";
    settle();
    EXPECT_EQ(view.update_message, "Transfer cancelled.");
    EXPECT_FALSE(work_folders_left());
}

}  // namespace
