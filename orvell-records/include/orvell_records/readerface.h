// The reader's writers of Home's record of a book and its thumbnail.
//
// Every file here is written whole under a companion name (the extension
// replaced by "new") and renamed into place, so Home's row and the
// statistics app never see half a file. Writers return the list of problems
// in the order they happened; the caller logs them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_records/book_facts.h"

namespace orvell_records::readerface {

using Facts = face::Facts;

// What to do with a stored picture.
struct Change {
    enum Kind : std::uint8_t { Put, Remove, Keep };
    Kind kind = Keep;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // grey, row-major (Put only)

    static Change put(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> px) {
        return {Put, w, h, std::move(px)};
    }
    static Change remove() { return {Remove, 0, 0, {}}; }
    static Change keep() { return {}; }
};

// Line feeds, carriage returns, "#" and "=" become blanks, then the value is
// trimmed: a value can neither break its line nor start a comment or key.
std::string flat(std::string_view value);

// The PGM bytes of a picture, or why it is not one.
orvell_platform::Result<std::string> pgm(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::uint8_t>& pixels);

// Writes the bytes through the companion name and a rename, making the
// parent folder first when it is missing; the problem sentence on failure.
std::optional<std::string> atomically(const std::filesystem::path& path, std::string_view bytes);

// face.conf of a folder (face::face_path).
std::filesystem::path face_path(const std::filesystem::path& folder);

// The faces' record and cover: makes both folders, applies the cover change
// to state_folder/cover.pgm, then writes face_folder/face.conf.
std::vector<std::string> write(const std::filesystem::path& face_folder, const std::filesystem::path& state_folder,
                               const Change& cover, const Facts& facts);

// One thumbnail file, as the reader's thumbnail mode writes it.
std::vector<std::string> write_thumb(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& pixels);

// Which pictures are worth rendering anew.
struct Wanted {
    bool cover = false;  // the face's cover.pgm
    bool thumb = false;  // Home's thumbnail

    bool operator==(const Wanted&) const = default;
};

// A face cover is wanted unless face.conf already names this book and
// cover.pgm is there; a thumbnail when it is missing or was stored padded
// onto the details plate (an older way of storing it).
Wanted wanted(const std::filesystem::path& state_folder, const std::filesystem::path& thumb, std::string_view digest,
              std::string_view recorded_digest);

// Whether PGM bytes are a 256 x 339 thumbnail padded with white bars at its
// left and right or at its top and bottom (not both).
bool padded(std::string_view pgm_bytes);

// The cover centred on a white plate of plate_width × plate_height.
orvell_platform::Result<std::vector<std::uint8_t>> plate(std::uint32_t plate_width, std::uint32_t plate_height,
                                                         std::uint32_t cover_width, std::uint32_t cover_height,
                                                         const std::vector<std::uint8_t>& pixels);

// The sizes the reader renders: the face's cover fits 1008 x 1520; Home's
// thumbnail and the details sheet's plate are 256 x 339.
inline constexpr std::uint32_t face_cover_width = 1008;
inline constexpr std::uint32_t face_cover_height = 1520;
inline constexpr std::uint32_t thumb_width = 256;
inline constexpr std::uint32_t thumb_height = 339;

// Home's record of a book and its thumbnail: makes both parent folders,
// applies the thumbnail change, then writes the record.
std::vector<std::string> write_home(const std::filesystem::path& record, const std::filesystem::path& thumb,
                                    const Facts& facts, const Change& thumb_change);

}  // namespace orvell_records::readerface
