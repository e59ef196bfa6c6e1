// The sleep and powered-off faces, and the preparation of the powered-off
// face ahead of time. They are drawn from a book's facts record
// (orvell_records/book_facts.h) and grey pictures (orvell_formats/grey_picture.h).
//
// The faces are drawn on a fixed 1264 x 1680 portrait canvas (the Kobo Libra
// 2's panel); other panels get the canvas resampled to their size.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_records/book_facts.h"
#include "orvell_formats/grey_picture.h"
#include "orvell_platform/storage.h"

namespace velmar_ui::face {

// ---- Face options and the powered-off face's note ----

// The home preferences the reader takes its face choices from.
inline const std::filesystem::path home_prefs =
    std::filesystem::path(orvell_platform::kCardRoot) / "velmar-linux/launcher/home.conf";
// The user's sleep pictures.
inline const std::filesystem::path sleep_pictures =
    std::filesystem::path(orvell_platform::kCardRoot) / "velmar-linux/sleep";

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

std::filesystem::path off_path(const std::filesystem::path& folder);   // face-off.pgm
std::filesystem::path made_path(const std::filesystem::path& folder);  // face-off.conf

// ---- Composition ----

inline constexpr std::uint32_t canvas_width = 1264;
inline constexpr std::uint32_t canvas_height = 1680;

// The book a face shows.
struct Book {
    orvell_records::face::Facts facts;
    std::optional<orvell_formats::face::Grey> cover;

    bool operator==(const Book&) const = default;
};

enum class State : std::uint8_t { Sleeping = 0, PoweredOff = 1, Restarting = 2 };
// "Sleeping", "Powered off", "Restarting".
std::string_view word(State state);

struct Scene {
    orvell_records::face::Facts facts;  // title, author and percent are drawn
    std::optional<orvell_formats::face::Grey> cover;
    bool covers_full_screen = false;
    bool sleep_without_text = false;
    State state = State::Sleeping;
};

// The face on a white 1264 x 1680 canvas.
orvell_formats::face::Grey compose(const Scene& scene);
// The same, asking `give_up` between rows of the cover's work: nothing once
// it says yes.
std::optional<orvell_formats::face::Grey> compose(const Scene& scene, const std::function<bool()>& give_up);

// Title (title face, "Untitled" when blank) and author (line face) wrapped
// to the box's width and centred in it. Long titles run past the box.
void book_words(orvell_formats::face::Grey& canvas, const orvell_records::face::Facts& facts, std::int32_t x,
                std::int32_t y, std::int32_t width, std::int32_t height);
// The cover scaled to fit the box and copied in, centred; a cover with a
// zero side is ignored.
void place_cover(orvell_formats::face::Grey& canvas, const orvell_formats::face::Grey& cover, std::int32_t x,
                 std::int32_t y, std::int32_t width, std::int32_t height);
// Puts that part of the canvas on the panel's 16 grey levels with error
// diffusion (cover_render::render at the same size).
void dither_artwork(orvell_formats::face::Grey& canvas, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                    std::uint32_t height);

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
// there is no book); returns a one-line report. Never fails. Once
// `give_up` says yes (asked while the picture is composed) nothing is
// written, and the face and note made before stay as they were.
std::string prerender(const std::filesystem::path& face_folder, const std::filesystem::path& state_folder,
                      const Options& options,
                      const std::filesystem::path& pictures = std::filesystem::path(sleep_pictures),
                      const std::function<bool()>& give_up = {});

// The whole-file writer of the faces: readerface::atomically.
std::optional<std::string> atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmar_ui::face
