// Packages built as a publisher builds them: payload files, a manifest
// with their sizes and sha256sum digests, a minisign signature made with
// keys the test generates, and a tar archive written by GNU tar or bsdtar.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "orvell_testing/files.h"

namespace fixtures {

namespace fs = std::filesystem;

// Whether minisign, GNU tar, bsdtar and sha256sum are all here.
bool have_tools();

struct Key {
    fs::path pub;
    fs::path sec;
};
// A fresh minisign key pair without a password, under dir.
Key make_key(const fs::path& dir, const std::string& name);

struct File {
    std::string path;  // relative to the installation root
    std::string bytes;
    int mode = 420;
};

// sha256sum's digest of bytes.
std::string sha256sum(const std::string& bytes);

// A manifest text for the files (digests from sha256sum); extra members
// are spliced in before "files".
std::string manifest(const std::string& id, unsigned long long build, const std::vector<File>& files,
                     const std::string& kind = "app", const std::string& extra = "");

// The files of an app x: the executable and one data file.
std::vector<File> app_files(const std::string& id, const std::string& tag);

enum class Archiver { GnuUstar, GnuPax, GnuGnu, Bsdtar };

struct Build {
    std::string manifest;
    std::vector<File> files;  // what goes into payload/ (may differ from the manifest)
    std::optional<Key> key;   // signs the manifest; none: the signature file is given as is
    std::string signature;    // used when key is none
    Archiver archiver = Archiver::GnuUstar;
    // Members in this order instead of manifest, signature, payload.
    std::vector<std::string> order;
};

// Writes the package file at out (work files under a folder beside it).
fs::path make_package(const fs::path& out, const Build& build);

// An installation root with bin/minisign and package-keys/ (primary and
// reserve); each key may be left out.
void make_root(const fs::path& root, const std::optional<Key>& primary, const std::optional<Key>& reserve);

// Every file below root outside packages/: path -> (bytes, mode).
struct Entry {
    std::string bytes;
    unsigned mode = 0;
    bool operator==(const Entry&) const = default;
    friend void PrintTo(const Entry& e, std::ostream* os) {
        *os << e.bytes.size() << " bytes, mode " << std::oct << e.mode << std::dec;
    }
};
std::vector<std::pair<std::string, Entry>> snapshot(const fs::path& root);

}  // namespace fixtures
