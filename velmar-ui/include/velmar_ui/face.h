// Grey pictures, the book facts record that the faces and Home's row are
// drawn from, the sleep and powered-off faces, and the preparation of the
// powered-off face ahead of time.
//
// The faces are drawn on a fixed 1264 x 1680 portrait canvas (the Kobo Libra
// 2's panel); other panels get the canvas resampled to their size.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar_ui::face {

// An 8-bit grey picture: row-major, top row first, 0 black, 255 paper white.
// pixels always holds width × height bytes.
struct Grey {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // A picture of that size, all paper white.
    static Grey paper(std::uint32_t width, std::uint32_t height);
    // The binary PGM file: "P5\n{width} {height}\n255\n" and the pixels.
    std::string pgm() const;
    // The picture in the panel's 16-bit RGB565, row-major.
    std::vector<std::uint16_t> rgb565() const;

    bool operator==(const Grey&) const = default;
};

// A binary PGM (P5, maxval 255) held whole in memory, or the sentence that
// says which header field is wrong.
std::expected<Grey, std::string> read_pgm(std::string_view bytes);

// The picture scaled to width × height by area averaging, in two separable
// passes (rows, then columns). The same size gives the picture back; a zero
// width or height gives the empty picture.
Grey resample(const Grey& source, std::uint32_t width, std::uint32_t height);

// The size at which a w × h picture fits a box keeping its aspect ratio,
// each side at least 1; (0, 0) for an empty picture or box.
std::pair<std::uint32_t, std::uint32_t> fit(std::uint32_t w, std::uint32_t h, std::int32_t box_width,
                                            std::int32_t box_height);

// One book's facts: face.conf, and Home's record of a book.
struct Facts {
    std::string path;
    std::string title;
    std::string author;
    std::uint32_t percent = 0;  // 0 to 100: what the progress bar draws
    std::string digest;         // the book's identity, naming its sidecars

    // Tolerant: blank and "#" lines skipped, unknown keys passed over, a
    // later line replaces an earlier one, a bad percent keeps the earlier
    // value and prints one line. Never fails.
    static Facts parse(std::string_view text);

    // The record text under the given first comment line; every value is
    // flattened onto one line (readerface::flat), percent capped at 100.
    std::string render_as(std::string_view first_line) const;

    bool operator==(const Facts&) const = default;
};

// ---- Face options and the powered-off face's note ----

// The home preferences the reader takes its face choices from.
inline constexpr std::string_view home_prefs = "/mnt/onboard/velmar-linux/launcher/home.conf";
// The user's sleep pictures.
inline constexpr std::string_view sleep_pictures = "/mnt/onboard/velmar-linux/sleep";

// The face choices of the Home preferences; all false when the file cannot
// be read.
struct Options {
    bool covers_full_screen = false;   // covers-full-screen=on
    bool sleep_without_text = false;   // sleep-without-text=on
    bool sleep_screen_images = false;  // sleep-screen=images

    // Reads the file itself; the last line of a key decides. Never fails.
    static Options read(const std::filesystem::path& home_conf);

    bool operator==(const Options&) const = default;
};

// What a prepared powered-off face was made from (face-off.conf).
struct Made {
    std::string digest;
    std::uint32_t percent = 0;  // 0 to 100
    bool covers_full_screen = false;
    bool sleep_without_text = false;

    static Made parse(std::string_view text);
    std::string render() const;

    bool operator==(const Made&) const = default;
};

// face-off.conf of a folder; nothing when it cannot be read or was written
// by another generation of the composition (no "artwork-render=2" line).
std::optional<Made> made(const std::filesystem::path& folder);

std::filesystem::path face_path(const std::filesystem::path& folder);  // face.conf
std::filesystem::path off_path(const std::filesystem::path& folder);   // face-off.pgm
std::filesystem::path made_path(const std::filesystem::path& folder);  // face-off.conf
std::filesystem::path cover_path(const std::filesystem::path& folder); // cover.pgm

// ---- Composition ----

inline constexpr std::uint32_t canvas_width = 1264;
inline constexpr std::uint32_t canvas_height = 1680;

// The book a face shows.
struct Book {
    Facts facts;
    std::optional<Grey> cover;

    bool operator==(const Book&) const = default;
};

enum class State : std::uint8_t { Sleeping = 0, PoweredOff = 1, Restarting = 2 };
// "Sleeping", "Powered off", "Restarting".
std::string_view word(State state);

struct Scene {
    Facts facts;  // title, author and percent are drawn
    std::optional<Grey> cover;
    bool covers_full_screen = false;
    bool sleep_without_text = false;
    State state = State::Sleeping;
};

// The face on a white 1264 x 1680 canvas.
Grey compose(const Scene& scene);

// Title (title face, "Untitled" when blank) and author (line face) wrapped
// to the box's width and centred in it. Long titles run past the box.
void book_words(Grey& canvas, const Facts& facts, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height);
// The cover scaled to fit the box and copied in, centred; a cover with a
// zero side is ignored.
void place_cover(Grey& canvas, const Grey& cover, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height);
// Puts that part of the canvas on the panel's 16 grey levels with error
// diffusion (cover_render::render at the same size).
void dither_artwork(Grey& canvas, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);

// ---- The powered-off face, prepared ahead of time ----
//
// face_folder holds face.conf (the reader's reading-data folder);
// state_folder holds cover.pgm, face-off.pgm and face-off.conf. The sleep
// picture folder is consulted when the options ask for pictures.

// face.conf and cover.pgm; nothing when face.conf cannot be read (said on
// standard error unless it is simply missing). An unreadable cover is said
// and left out.
std::optional<Book> load(const std::filesystem::path& face_folder, const std::filesystem::path& state_folder);

// The book the face shows: with pictures asked for and one selected, the
// picture stands in for the cover and the digest names it.
std::optional<Book> artwork_book(const std::filesystem::path& face_folder, const std::filesystem::path& state_folder,
                                 const Options& options,
                                 const std::filesystem::path& pictures = std::filesystem::path(sleep_pictures));

// The note a face prepared now would carry; nothing when there would be no
// face.
std::optional<Made> wanted(const std::filesystem::path& face_folder, const Options& options,
                           const std::filesystem::path& pictures = std::filesystem::path(sleep_pictures));

// Whether face-off.pgm already shows what a preparation now would draw.
bool off_face_is_current(const std::filesystem::path& face_folder, const std::filesystem::path& state_folder,
                         const Options& options,
                         const std::filesystem::path& pictures = std::filesystem::path(sleep_pictures));

// Composes and writes face-off.pgm and face-off.conf (or removes them when
// there is no book); returns a one-line report. Never fails.
std::string prerender(const std::filesystem::path& face_folder, const std::filesystem::path& state_folder,
                      const Options& options,
                      const std::filesystem::path& pictures = std::filesystem::path(sleep_pictures));

// The whole-file writer of the faces: readerface::atomically.
std::optional<std::string> atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmar_ui::face
