// MuPDF's archive handle (mu.h) in a move-only owner, taken the moment the
// archive is opened: it is dropped with its owner whichever way a reader
// leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mu.h"

namespace crengine_shim {

class MuArchive {
public:
    // The archive of a file (a ZIP, or another container MuPDF opens). False
    // with MuPDF's sentence in error.
    static bool open(mu_engine* mu, const std::string& path, MuArchive& out, std::string& error);
    // The archive of a file whose bytes are in memory, read in place: they
    // must outlive the archive.
    static bool open_bytes(mu_engine* mu, std::string_view bytes, MuArchive& out, std::string& error);
    // A MOBI book's text and pictures as MuPDF extracts them (mu_mobi_open).
    static bool open_mobi(mu_engine* mu, const unsigned char* bytes, std::size_t len, MuArchive& out,
                          std::string& error);

    MuArchive() = default;
    MuArchive(MuArchive&& other) noexcept;
    MuArchive& operator=(MuArchive&& other) noexcept;
    MuArchive(const MuArchive&) = delete;
    MuArchive& operator=(const MuArchive&) = delete;
    ~MuArchive();

    // The longest name the listing gives whole: a longer one is cut short.
    static constexpr std::size_t kNameRoom = 4096;
    // The entries' names in the archive's own order; an entry MuPDF gives
    // no name for is left out. False with MuPDF's sentence when the archive
    // cannot be counted.
    bool names(std::vector<std::string>& out, std::string& error) const;
    // An entry's bytes. listed: the name came whole from names(), so it is
    // read without a look-up first (each look-up walks the directory).
    bool read(const std::string& name, std::string& out, std::string& error, bool listed = false) const;
    // The same as it inflates, to no more than most bytes: past is set (and
    // false answered) for an entry that comes to more, which is never held
    // whole, whatever its directory claims.
    bool read_within(const std::string& name, std::uint64_t most, std::string& out, std::string& error, bool& past,
                     bool listed = false) const;

private:
    // Takes the archive an opener gave (rc 0), or its sentence.
    bool adopt(mu_engine* mu, int rc, mu_archive* a, const char* err, std::string& error);
    void drop();
    mu_engine* mu_ = nullptr;
    mu_archive* a_ = nullptr;
};

}  // namespace crengine_shim
