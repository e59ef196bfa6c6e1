// The developer page: SSH logins with one Ed25519 public key of the
// owner's. The page imports the public half from a fixed file, adds it to
// the SSH server's authorized keys, remembers which line it added so that
// Remove takes out exactly that key, and shows whether a server listens on
// port 22 and the addresses to connect to. Private keys are never read.
//
// Before a key is authorized the page shows its whole SHA-256 fingerprint
// (as ssh-keygen -l prints it) and imports only after a second tap, and only
// the key whose fingerprint was shown; the copy on the card is removed once
// the key is authorized.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/profile.h"

namespace velmar_launcher::developer {

// The developer page's members of the main window.
struct DeveloperWindow {
    std::string developer_message;
    std::string developer_status;
    std::string developer_addresses;
    std::string developer_instructions;
    std::string developer_key;
    bool developer_key_imported = false;
    // The fingerprint of the key waiting for the second tap; empty when none.
    std::string developer_import_fingerprint;
    std::string current_page;
    std::string device_notice_title;
    std::string device_notice_detail;
    std::string device_notice_text;
};

struct KeyPaths {
    std::filesystem::path public_key;      // the file the user copies over
    std::filesystem::path managed_record;  // the one key line this page added
    std::filesystem::path authorized_keys;
    bool install_root = false;
};

KeyPaths key_paths(const orvell_platform::DeviceProfile& profile,
                   const std::optional<std::filesystem::path>& install_root);

// Where the page looks for listening sockets and network addresses.
struct Surroundings {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::string usb_interface;                                               // empty: the device's own
    std::function<std::optional<std::string>(std::string_view)> address_of;  // empty: the interface's IPv4 address
};

// The actions: "import" (shows the fingerprint), "confirm-import"
// (authorizes the key whose fingerprint the window shows), "remove",
// "help"; anything else refreshes.
void show_developer_page(std::string_view action, DeveloperWindow& window);
void developer_page(std::string_view action, DeveloperWindow& window, const KeyPaths& paths,
                    const Surroundings& around);

// The key line ("ssh-ed25519 " and the 68 base64 characters), or why not.
std::expected<std::string, std::string> parse_public_key(std::string_view text);
// "SHA256:" and the unpadded base64 of the key blob's SHA-256.
std::string fingerprint(std::string_view key_line);
std::expected<std::string, std::string> read_key_file(const std::filesystem::path& path);
bool same_key(std::string_view line, std::string_view key_line);
std::optional<std::string> save_keys(const std::filesystem::path& path, std::string_view content);

}  // namespace velmar_launcher::developer
