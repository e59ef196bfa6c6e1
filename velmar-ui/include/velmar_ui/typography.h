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

namespace velmar_ui::typography {

// The publisher's face (the book's own fonts) or a face by name.
class Face {
public:
    static Face publisher() { return Face(true, {}); }
    static Face named(std::string name) { return Face(false, std::move(name)); }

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

    bool operator==(const Typography&) const = default;
};

}  // namespace velmar_ui::typography
