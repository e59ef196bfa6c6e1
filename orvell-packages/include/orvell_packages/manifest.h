// The package manifest: the signed description of a package, its identity
// and the summary the command line prints.
//
// parse_manifest is the whole check of a manifest text; nothing is accepted
// in part. The checked manifest keeps the received bytes (text): the
// installed record and the identity are made from them, never from a
// re-serialisation, so two texts that differ in white space are two
// packages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"

namespace orvell_packages {

using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::Status;

// The largest manifest text, and the largest sum of payload sizes.
inline constexpr std::size_t kManifestLimit = 1048576;
inline constexpr std::uint64_t kPayloadLimit = 805306368;

// One file a package installs.
struct PayloadFile {
    std::uint64_t size = 0;
    std::string path;        // relative to the installation root
    std::string sha256;      // 64 lowercase hexadecimal digits
    std::uint32_t mode = 0;  // 420 (0644) or 493 (0755)
    friend bool operator==(const PayloadFile&, const PayloadFile&) = default;
};

struct PackageManifest {
    std::uint64_t build = 0;
    std::string id;
    std::string kind;  // "app" or "runtime"
    std::string version;
    std::string name;
    std::string description;
    std::string category;  // "Tools" when the manifest gives none
    std::vector<PayloadFile> files;
    std::string text;  // the manifest's bytes as received
};

// Checks a manifest text for this device (orvell_platform::current()).
Result<PackageManifest> parse_manifest(std::string_view text);
// The same for a given device profile (nullptr: a model without one).
Result<PackageManifest> parse_manifest_for(std::string_view text, const orvell_platform::DeviceProfile* device);

// The package platform a device accepts, or none on a device that takes no
// packages at all (the Kobo keeps its programs on the card).
std::optional<std::string_view> package_platform(const orvell_platform::DeviceProfile* device);

// kind-id-build-digest16: names the staged directory, the backups and the
// journal of a package.
std::string package_identity(const PackageManifest& manifest);

// The summary object: build, bytes, category, description, id, kind, name,
// version.
nlohmann::json summary(const PackageManifest& manifest);
// The summary written compactly with its members in byte order of their
// names (with "staged" when given), and a line feed: the result line.
std::string summary_line(const PackageManifest& manifest, const std::optional<std::string>& staged = std::nullopt);

// The path rule: 1 to 240 bytes, no trailing "/", every part non-empty,
// not "." or "..", made of ASCII letters, digits, ".", "_", "+" and "-".
bool is_safe_relative_path(std::string_view path);

// 1 to 128 characters of "a"-"z", "0"-"9" and "-".
bool is_valid_identity(std::string_view text);

// The package-text rule on one member of a JSON object: a string of 1 to
// limit bytes without C0 or C1 control characters.
Result<std::string> required_text(const nlohmann::json& object, std::string_view member, std::size_t limit);

}  // namespace orvell_packages
