// The reader's type choices as a small value record.
//
// Each of the seven controls may be left unset, so the same record serves as
// the device's defaults (reader.conf) and as one book's own overrides (the
// book's typography file): an unset control lets the layer below decide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvell_records::typography {

// The publisher's face (the book's own fonts) or a face by name.
class Face {
public:
    static Face publisher() { return Face(true, {}); }
    static Face named(std::string name) { return Face(false, std::move(name)); }
    // The face of one row of the reader's font list: exactly
    // "Publisher Default" is the publisher's, any other label names a face.
    static Face of_row(std::string_view label);

    bool is_publisher() const noexcept { return publisher_; }
    // The face's name; empty for the publisher's face.
    const std::string& name() const noexcept { return name_; }

    bool operator==(const Face&) const = default;

private:
    Face(bool publisher, std::string name) : publisher_(publisher), name_(std::move(name)) {}
    bool publisher_ = true;
    std::string name_;
};

enum class Justification : std::uint8_t { Off, Left, Full };
enum class Vertical : std::uint8_t { Kobo, Compact };

// The seven controls, numbered as the reader's sheets address them.
enum class Control : std::uint8_t { Face = 0, Size, Spacing, Margins, Justification, Weight, Vertical };

inline constexpr std::uint32_t max_size = 23;
inline constexpr std::uint32_t max_spacing = 20;
inline constexpr std::uint32_t max_margins = 8;
inline constexpr std::uint32_t max_weight = 8;

// Built-in steps a sheet shows when neither the record nor the defaults set
// the control.
inline constexpr std::uint32_t shown_size = 9;
inline constexpr std::uint32_t shown_spacing = 0;
inline constexpr std::uint32_t shown_margins = 3;
inline constexpr std::uint32_t shown_weight = 4;

// What the engine is given once a record is laid over the defaults.
struct Resolved {
    // Font weight (300 to 500) and glyph gamma in hundredths; none when no
    // layer sets a weight, so the engine keeps its own.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> weight;
    std::string face_name;
    bool face_chosen = false;          // a named face was chosen by some layer
    std::uint32_t font_size = 65;      // pixels at 300 dots per inch
    std::uint32_t line_spacing = 100;  // percent
    std::int32_t margin_offset = 0;    // added to the reader's base margins
    bool compact = false;
    std::uint8_t justify = 2;  // 0 left, 1 full, 2 the book's own alignment

    bool operator==(const Resolved&) const = default;
};

struct Typography {
    std::optional<Face> face;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> spacing;
    std::optional<std::uint32_t> margins;
    std::optional<Justification> justification;
    std::optional<std::uint32_t> weight;
    std::optional<Vertical> vertical;

    // Takes one key=value pair when the key is a typography key and ignores
    // any other key, so callers pass every pair of a file through. A bad
    // value keeps the field and prints one line naming `source`.
    void take(std::string_view key, std::string_view value, std::string_view source);

    // One "key=value\n" line per set control, in the file order font-face,
    // font-size, line-spacing, margins, weight, justification, vertical.
    std::string render() const;

    // Whether that one control is left unset.
    bool untouched(Control control) const noexcept;

    // This record where it sets a control, `base` where it does not.
    Typography over(const Typography& base) const;

    // The step a sheet shows: this record's, else the defaults', else the
    // built-in one; 0 for face, justification and vertical.
    std::uint32_t shown_step(const Typography& defaults, Control control) const noexcept;
    // This record's face, else the defaults', else the publisher's.
    Face shown_face(const Typography& defaults) const;

    // Sets a step control, clamped to its maximum; the other three controls
    // are not steps and stay as they are.
    void set_step(Control control, std::uint32_t step) noexcept;
    void clear(Control control) noexcept;
    void clear_all() noexcept { *this = Typography{}; }

    // Lays this record over the defaults and computes the engine's figures;
    // `fallback_face` is used when no named face is chosen.
    Resolved resolve(const Typography& defaults, std::string_view fallback_face) const;

    bool operator==(const Typography&) const = default;
};

}  // namespace orvell_records::typography
