// Between the reader's settings and a laid-out book: starting the engine,
// and the device's pixels for a typography size.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "book/settings.h"
#include "crengine/engine.h"
#include "orvell_platform/error.h"
#include "orvell_records/typography.h"

namespace velmar_reader::book {

inline constexpr std::uint32_t kDefaultDpi = 300;
inline constexpr std::uint32_t kCacheBudgetMb = 48;
inline constexpr const char* kHyphenation = "en-GB";

// The panel's dots per inch from the device profile; 300 without one.
std::uint32_t device_dpi();

// Creates the process's one engine from the settings and prepares it. Only
// the engine itself, the page size, the resolution and the book's own
// styles can fail it; the rest degrades with a logged sentence.
orvell_platform::Result<crengine::engine::Engine> start(const Settings& settings);

// Whether a started engine may keep its document cache. A job that may run
// beside a reader (a thumbnail) must not write into the reader's cache.
enum class Cache { AsSet, Off };

// The settings read for a page of that size and the engine started over
// them, as every mode that opens a book begins; the first failure's
// sentence otherwise.
struct Started {
    Settings settings;
    crengine::engine::Engine engine;
};
orvell_platform::Result<Started> start_for(std::uint32_t width, std::uint32_t height, Cache cache = Cache::AsSet);

// A typography size (pixels at 300 dpi) in this device's pixels, unless a
// fixed size is given.
std::uint32_t font_pixels(std::uint32_t size, std::optional<std::uint32_t> fixed);
std::uint32_t font_pixels_at(std::uint32_t size, std::optional<std::uint32_t> fixed, std::uint32_t dpi);

// The page margins a typography asks for on a page of that size.
struct Margins {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Margins&) const = default;
};
Margins margins_for(std::int32_t offset, bool compact, std::uint32_t width, std::uint32_t height, bool header,
                    bool footer);

// Gives a typography to whatever lays text out: the engine before a book is
// opened, the open book, or its second layout (each has the same setters).
// Stops at the first setting the target refuses; later ones stay as they
// were. Without a weight neither weight nor gamma is sent.
template <class Typeset>
orvell_platform::Status apply(Typeset& target, const orvell_records::typography::Resolved& t,
                              std::optional<std::uint32_t> fixed_px, std::uint32_t width, std::uint32_t height,
                              bool header, bool footer) {
    const auto refused = [](const char* what, const crengine::error::Error& e) {
        return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                     std::string("the engine refused ") + what + ": " + e.text());
    };
    if (auto r = target.set_font_face(t.face_name, t.face_chosen); !r) return refused("the face", r.error());
    if (auto r = target.set_font_size(font_pixels(t.font_size, fixed_px)); !r)
        return refused("the font size", r.error());
    if (auto r = target.set_line_spacing(t.line_spacing); !r) return refused("the line spacing", r.error());
    const Margins m = margins_for(t.margin_offset, t.compact, width, height, header, footer);
    if (auto r = target.set_margins(m.left, m.top, m.right, m.bottom); !r) return refused("the margins", r.error());
    if (auto r = target.set_justify(static_cast<crengine::engine::Justify>(t.justify)); !r) {
        return refused("justification", r.error());
    }
    if (t.weight) {
        if (auto r = target.set_font_weight(t.weight->first); !r) return refused("the base weight", r.error());
        if (auto r = target.set_font_gamma(t.weight->second); !r) return refused("the glyph gamma", r.error());
    }
    return {};
}

// The book's stored typography laid over reader.conf's defaults, resolved
// with the settings' fallback face.
orvell_records::typography::Resolved resolved_for(const Settings& settings, const velmar_ui::conf::Conf& conf,
                                                  std::string_view book);

// The page box's bands as reader.conf sets them.
inline bool header_shown(const velmar_ui::conf::Conf& c) { return c.header != velmar_ui::bands::Value::Off; }
inline bool footer_shown(const velmar_ui::conf::Conf& c) { return c.footer != velmar_ui::bands::Value::Off; }

}  // namespace velmar_reader::book
