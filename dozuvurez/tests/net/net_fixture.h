// What the network tests share: the namespaces of netns-run (10.77.0.1 here,
// 10.77.0.2 in "peer"), the two test identities on disk, and the peers.
#pragma once

#include <gtest/gtest.h>
#include <net/if.h>

#include <nlohmann/json.hpp>

#include "../runtime.h"
#include "../test_identity.h"
#include "child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace dozuvurez::test {

// For the tests whose subject is multicast: skipped, with the reason, where
// this process cannot send it.
#define DOZUVUREZ_SKIP_WITHOUT_MULTICAST() \
    if (const auto why = ::dozuvurez::test::multicast_unavailable()) GTEST_SKIP() << "no multicast here: " << *why

inline constexpr const char* kHere = "10.77.0.1";
inline constexpr const char* kPeer = "10.77.0.2";

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!in_test_namespace()) GTEST_SKIP() << "runs only inside netns-run's private namespaces";
        a_cert = dir.file("a/cert.pem", identity_a().certificate_pem).string();
        a_key = dir.file("a/key.pem", identity_a().private_key_pem).string();
        a_pub = dir.file("a/pub.pem", identity_a().public_key_pem).string();
        b_cert = dir.file("b/cert.pem", identity_b().certificate_pem).string();
        b_key = dir.file("b/key.pem", identity_b().private_key_pem).string();
        b_pub = dir.file("b/pub.pem", identity_b().public_key_pem).string();
    }

    // The Python peer's server in the peer namespace: identity B, client
    // certificates checked against A's. Its port, or 0.
    std::uint16_t serve(std::unique_ptr<Child>& child, const std::string& log, const std::string& script = "",
                        bool plain = false, const std::string& bind = "0.0.0.0", std::string cert = "",
                        std::string key = "") {
        std::vector<std::string> argv{
            orvell_testing::kPython, DOZUVUREZ_PEER_PY,       "serve", "--bind", bind, "--log", log,
            "--fingerprint",         identity_b().fingerprint};
        if (plain) {
            argv.push_back("--plain");
        } else {
            argv.insert(argv.end(), {"--cert", cert.empty() ? b_cert : cert, "--key", key.empty() ? b_key : key,
                                     "--client-ca", a_cert});
        }
        if (!script.empty()) argv.insert(argv.end(), {"--script", script});
        child = std::make_unique<Child>(argv, Child::Where::Peer);
        auto l = child->line(orvell_testing::kGuard);
        if (!l || !l->starts_with("listening ")) return 0;
        return static_cast<std::uint16_t>(std::stoi(l->substr(10)));
    }

    // The requests the Python peer logged so far.
    static std::vector<nlohmann::json> requests(const std::string& log) {
        std::vector<nlohmann::json> out;
        std::string text = orvell_testing::slurp(log);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) break;
            out.push_back(nlohmann::json::parse(text.substr(start, end - start)));
            start = end + 1;
        }
        return out;
    }

    static unsigned wlan0_index() { return ::if_nametoindex("wlan0"); }

    orvell_testing::TempDir dir;
    std::string a_cert, a_key, a_pub, b_cert, b_key, b_pub;
};

}  // namespace dozuvurez::test
