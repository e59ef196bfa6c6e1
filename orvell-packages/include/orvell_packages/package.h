// The package file: a tar archive of manifest.json, manifest.minisig and one
// payload/<path> member per manifest entry.
//
// read_package verifies and extracts one into a new directory; the
// signature covers the manifest only, and the payload is bound to it by the
// sizes and SHA-256 digests that the manifest lists. peek_manifest is the
// session's light reader: the manifest alone, nothing checked but the
// manifest rules, nothing written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_packages/manifest.h"

namespace orvell_packages {

inline constexpr std::uint64_t kArchiveLimit = 838860800;
inline constexpr std::size_t kSignatureLimit = 4096;
// Kept free beyond what an installation writes, so recovery has room.
inline constexpr std::uint64_t kStorageReserve = 16777216;

namespace tar {
class Reader;
struct Member;
}  // namespace tar

// Reads, verifies and extracts the package file into directory, which must
// not exist yet and is created with mode 0700. On failure nothing of the
// directory remains.
Result<PackageManifest> read_package(const std::filesystem::path& file, const std::filesystem::path& directory,
                                     const std::filesystem::path& verifier,
                                     const std::vector<std::filesystem::path>& keys);

// Whether some key, tried in order, accepts directory/manifest.minisig as
// the signature of directory/manifest.json. The verifier runs once a key
// with its standard streams on /dev/null; only its exit status counts.
bool signature_is_trusted(const std::filesystem::path& verifier, const std::filesystem::path& directory,
                          const std::vector<std::filesystem::path>& keys);

// The same for a manifest and signature held in memory: both are written to
// a fresh private directory under scratch_parent for the verifier, which is
// removed again. The caller then parses the very bytes that were verified.
Result<bool> signature_bytes_are_trusted(const std::filesystem::path& verifier, std::string_view manifest,
                                         std::string_view signature, const std::vector<std::filesystem::path>& keys,
                                         const std::filesystem::path& scratch_parent);

// The manifest or signature member, whole, when it is a regular file of at
// most limit bytes.
Result<std::string> read_header_member(tar::Reader& reader, const tar::Member& member, std::size_t limit);

// The member's name as UTF-8 text ("Invalid archive path").
Result<std::string> member_path(const tar::Member& member);

// Fails with "Not enough free storage for installation and recovery" when
// the file system of path has fewer bytes available than needed.
Status ensure_free_space(const std::filesystem::path& path, std::uint64_t needed);

Result<PackageManifest> peek_manifest(const std::filesystem::path& file);

}  // namespace orvell_packages
