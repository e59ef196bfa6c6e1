/*
 * Loads the certificate and key that identify this device to its peers, or creates them, and
 * builds from them the records it announces. load_identity reads first and generates a pair only
 * when the file does not exist; a file that exists but cannot be read or parsed is reported, not
 * replaced. Text from disk goes through identity_from_text, which picks the blocks, tries the key
 * with OpenSSL and works out the fingerprint anew. register_info builds on device_info, so both
 * announce the same alias, version and model.
 */
#include "game/identity.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>

#include "dozuvurez/crypto/crypto.h"
#include "game/pem.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"

namespace velmar_dozuvurez {

namespace {

using dozuvurez::Error;

Error os_error(int e) { return Error(orvell_platform::os_error_text(e)); }

// Whether the DER is a PKCS #8 key the TLS layer can use.
bool usable_key(const std::string& der) {
    // d2i moves the pointer it is given past what it has read, so it gets a local copy of the data
    // pointer.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
    if (info == nullptr) return false;
    // The EVP_PKEY is an object of its own, so info can be freed before the result is looked at,
    // and no path leaks it.
    EVP_PKEY* key = EVP_PKCS82PKEY(info);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (key == nullptr) return false;
    EVP_PKEY_free(key);
    return true;
}

}  // namespace

dozuvurez::Result<Identity> identity_from_text(const std::string& text, const std::string& alias, std::uint16_t port) {
    auto blocks = pem::parse(text);
    if (!blocks) return std::unexpected(blocks.error());
    // Both pointers lead into *blocks; the Identity below is built from copies, so nothing refers
    // to the blocks after the return.
    const pem::Block* cert = nullptr;
    const pem::Block* key = nullptr;
    for (const auto& b : *blocks) {
        if (b.label == "CERTIFICATE" && cert == nullptr) cert = &b;
        if (b.label == "PRIVATE KEY" && key == nullptr) key = &b;
    }
    if (cert == nullptr) return dozuvurez::fail("missing CERTIFICATE block");
    if (key == nullptr) return dozuvurez::fail("missing PRIVATE KEY block");
    if (!usable_key(key->der)) return dozuvurez::fail("unusable private key");
    // The PEM texts are encoded again from the DER, so line lengths and stray text in the file do
    // not reach the Identity. The fingerprint is taken over the DER too: reformatting the file
    // does not change who the device is.
    return Identity{alias, dozuvurez::crypto::pem_encode("CERTIFICATE", cert->der),
                    dozuvurez::crypto::pem_encode("PRIVATE KEY", key->der), dozuvurez::crypto::sha256_hex(cert->der),
                    port};
}

namespace {

// The new file goes to identity.pem.part, created exclusively: a left-over
// from an interrupted start is never written through (it may be a link), it
// fails this start and is cleared for the next. The folder is flushed after
// the rename, so the identity peers pair with survives a power cut.
dozuvurez::Result<void> save(const std::filesystem::path& path, const std::filesystem::path& temp,
                             const std::string& content) {
    orvell_platform::files::WriteOptions options;
    options.mode = 0600;
    options.temp_path = temp;
    options.exclusive = true;
    auto written = orvell_platform::files::write_whole(path, content, options);
    if (!written) {
        // An os_code of 0 means that no system call's error is behind the failure; only the
        // message tells what happened then.
        if (written.error().os_code != 0) return std::unexpected(os_error(written.error().os_code));
        return dozuvurez::fail(written.error().message);
    }
    return {};
}

}  // namespace

// The list is positional and follows the order of RegisterDtoV2, where the fingerprint comes after
// the device type, unlike in RegisterInfo. Most fields are strings, so a swapped pair could
// compile unnoticed.
dozuvurez::model::RegisterDtoV2 RegisterInfo::dto() const {
    return dozuvurez::model::RegisterDtoV2{alias,       version, device_model, device_type,
                                           fingerprint, port,    protocol,     download};
}

dozuvurez::Result<Identity> load_identity(const std::filesystem::path& data_dir, const std::string& alias,
                                          std::uint16_t port) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) return std::unexpected(os_error(ec.value()));
    const auto path = data_dir / "identity.pem";

    auto read = orvell_platform::files::read_whole(path, 1 << 20);
    // Only a missing file leads to a new identity. A file without any block, such as an empty one,
    // ends in "missing CERTIFICATE block" instead, because a silent replacement would unpair the
    // device.
    if (!read && read.error().os_code == ENOENT) {
        auto made = dozuvurez::crypto::generate_identity();
        if (!made) return std::unexpected(made.error());
        // The certificate text must end with a line end: otherwise its END marker and the key's
        // BEGIN marker would share a line, and the next start would reject the file.
        std::string content = made->certificate_pem + made->private_key_pem;
        auto temp = path;
        // The extension ".pem" is replaced by ".pem.part", which gives identity.pem.part in the
        // same folder, so the rename stays within one file system.
        temp.replace_extension(fmt::format("{}.part", path.extension().string()));
        auto saved = save(path, temp, content);
        // Runs after success and failure alike, and before the return below, so that a left-over
        // cannot block the next exclusive create. Its own error is not looked at; the caller gets
        // the result of the save.
        std::filesystem::remove(temp, ec);
        if (!saved) return std::unexpected(saved.error().context(fmt::format("Could not save {}", path.string())));
        return Identity{alias, made->certificate_pem, made->private_key_pem, made->fingerprint, port};
    }
    if (!read) {
        Error cause(read.error().message);
        return std::unexpected(cause.context(fmt::format("Could not read {}", path.string())));
    }
    // Checked before parsing, which also keeps the labels quoted in parse's errors valid UTF-8.
    if (!orvell_platform::text::is_valid_utf8(*read))
        return std::unexpected(
            Error("stream did not contain valid UTF-8").context(fmt::format("Could not read {}", path.string())));
    auto identity = identity_from_text(*read, alias, port);
    if (!identity)
        return std::unexpected(identity.error().context(
            fmt::format("Invalid identity file: {} (delete it to generate a new identity; other devices will then "
                        "see this device as unpaired)",
                        path.string())));
    return identity;
}

std::string device_model_name() {
    const auto* p = orvell_platform::current();
    return p != nullptr ? std::string(p->model_name) : std::string("Kobo Libra 2");
}

DeviceInfo device_info(const Identity& identity) {
    return DeviceInfo{identity.alias, "2.2", identity.fingerprint, device_model_name(),
                      dozuvurez::model::DeviceType::Mobile};
}

// The port comes from the identity itself, since DeviceInfo has none.
RegisterInfo register_info(const Identity& identity) {
    DeviceInfo d = device_info(identity);
    return RegisterInfo{d.alias,
                        d.version,
                        d.fingerprint,
                        d.device_model,
                        d.device_type,
                        identity.port,
                        dozuvurez::model::Protocol::Https,
                        false};
}

}  // namespace velmar_dozuvurez
