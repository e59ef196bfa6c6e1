#include "game/identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dozuvurez/crypto/crypto.h"
#include "game/pem.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

using namespace velmar_dozuvurez;
namespace fs = std::filesystem;

namespace {
const dozuvurez::crypto::DeviceIdentity& spare() {
    static const auto id = *dozuvurez::crypto::generate_identity();
    return id;
}
const char* kInvalid =
    "Invalid identity file: {} (delete it to generate a new identity; other devices will then see this device as "
    "unpaired)";
std::string invalid(const fs::path& p) {
    std::string t = kInvalid;
    return t.replace(t.find("{}"), 2, p.string());
}
}  // namespace

TEST(Identity, MadeOnceThenRead) {
    orvell_testing::TempDir dir;
    auto data = dir / "card" / "velmar-linux" / "dozuvurez";
    auto first = load_identity(data, "Orvell", 53317);
    ASSERT_TRUE(first) << first.error().chain();
    auto file = data / "identity.pem";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto blocks = pem::parse(orvell_testing::slurp(file));
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 2u);
    EXPECT_EQ((*blocks)[0].label, "CERTIFICATE");
    EXPECT_EQ((*blocks)[1].label, "PRIVATE KEY");
    EXPECT_FALSE(fs::exists(data / "identity.pem.part"));
    auto second = load_identity(data, "Orvell", 53317);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fingerprint, first->fingerprint);
    EXPECT_EQ(second->port, 53317);
    // The fingerprint is OpenSSL's, colons removed.
    if (auto out =
            orvell_testing::run("openssl x509 -noout -fingerprint -sha256 -in " + orvell_testing::sh(file.string()))) {
        std::string fp = out->substr(out->find('=') + 1);
        std::erase_if(fp, [](char c) { return c == ':' || c == '\n'; });
        EXPECT_EQ(fp, first->fingerprint);
    }
}

TEST(Identity, LeftOverPartFailsOnceAndIsCleared) {
    orvell_testing::TempDir dir;
    auto part = dir.file("identity.pem.part", "half");
    auto r = load_identity(dir.path, "Orvell", 53317);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Could not save " + (dir / "identity.pem").string());
    ASSERT_TRUE(r.error().cause);
    EXPECT_EQ(r.error().cause->message, "File exists (os error 17)");
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(dir / "identity.pem"));
    EXPECT_TRUE(load_identity(dir.path, "Orvell", 53317));
}

TEST(Identity, FilesAsFound) {
    const auto& id = spare();
    struct Case {
        std::string content;
        std::string cause;  // empty: accepted
    };
    const Case cases[] = {
        {id.private_key_pem + "some words\n" + id.certificate_pem, ""},
        {"# kept by hand\r\n" + id.certificate_pem + id.private_key_pem + id.certificate_pem, ""},
        {id.certificate_pem, "missing PRIVATE KEY block"},
        {id.private_key_pem, "missing CERTIFICATE block"},
        {id.certificate_pem + "-----BEGIN PRIVATE KEY-----\naGVsbG8=\n-----END PRIVATE KEY-----\n",
         "unusable private key"},
        {id.certificate_pem + "-----BEGIN PRIVATE KEY-----\nnot base64!\n-----END PRIVATE KEY-----\n",
         "the PRIVATE KEY block is not base64"},
    };
    for (const auto& c : cases) {
        orvell_testing::TempDir dir;
        auto file = dir.file("identity.pem", c.content);
        auto r = load_identity(dir.path, "Orvell", 1);
        if (c.cause.empty()) {
            ASSERT_TRUE(r) << r.error().chain();
            EXPECT_EQ(r->fingerprint, id.fingerprint);
        } else {
            ASSERT_FALSE(r) << c.cause;
            EXPECT_EQ(r.error().message, invalid(file));
            EXPECT_TRUE(r.error().chain().ends_with(c.cause)) << r.error().chain();
        }
        EXPECT_EQ(orvell_testing::slurp(file), c.content) << "never rewritten";
    }
}

TEST(Identity, NotText) {
    orvell_testing::TempDir dir;
    auto file = dir.file("identity.pem", std::string("\xff\xfe binary", 9));
    auto r = load_identity(dir.path, "Orvell", 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Could not read " + file.string());
}

TEST(Identity, Records) {
    Identity id{"Orvell", "c", "k", "ABCD", 53317};
    auto d = device_info(id);
    EXPECT_EQ(d.version, "2.2");
    EXPECT_EQ(d.device_type, dozuvurez::model::DeviceType::Mobile);
    // This machine is none of the known models.
    EXPECT_EQ(d.device_model, "Kobo Libra 2");
    auto r = register_info(id).dto();
    EXPECT_EQ(
        dozuvurez::model::to_json(r),
        R"({"alias":"Orvell","version":"2.2","deviceModel":"Kobo Libra 2","deviceType":"mobile","fingerprint":"ABCD","port":53317,"protocol":"https","download":false})");
}
