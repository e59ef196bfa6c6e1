// The device's DozuvUrez identity: one self-signed certificate and its key
// in identity.pem in the app's data folder, made on the first start and only
// read afterwards. Peers know the device by the certificate's fingerprint,
// so a new file makes it a new, unpaired device to all of them.
//
// On the Kobo the data folder lies on the card's FAT file system, where the
// file's 0600 protects nothing: whoever holds the card holds the identity.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "dozuvurez/model/dto.h"
#include "dozuvurez/util/error.h"

namespace velmar_dozuvurez {

struct Identity {
    std::string alias;
    std::string certificate;  // PEM
    std::string private_key;  // PEM (PKCS #8)
    std::string fingerprint;  // SHA-256 of the certificate's DER, hexadecimal
    std::uint16_t port = 0;
};

struct DeviceInfo {
    std::string alias;
    std::string version;
    std::string fingerprint;
    std::string device_model;
    std::optional<dozuvurez::model::DeviceType> device_type;
};

struct RegisterInfo {
    std::string alias;
    std::string version;
    std::string fingerprint;
    std::string device_model;
    std::optional<dozuvurez::model::DeviceType> device_type;
    std::uint16_t port = 0;
    dozuvurez::model::Protocol protocol = dozuvurez::model::Protocol::Https;
    bool download = false;

    dozuvurez::model::RegisterDtoV2 dto() const;
};

// Reads data_dir/identity.pem, or makes it when it does not exist. Errors
// carry their context first: "Could not save ...", "Could not read ...",
// "Invalid identity file: ...".
dozuvurez::Result<Identity> load_identity(const std::filesystem::path& data_dir, const std::string& alias,
                                          std::uint16_t port);

// The identity in the text of an identity file (the first CERTIFICATE and
// the first PRIVATE KEY block, in either order); the bare cause on error.
dozuvurez::Result<Identity> identity_from_text(const std::string& text, const std::string& alias, std::uint16_t port);

DeviceInfo device_info(const Identity& identity);
RegisterInfo register_info(const Identity& identity);

// The model name announced: the device profile's, else "Kobo Libra 2".
std::string device_model_name();

}  // namespace velmar_dozuvurez
