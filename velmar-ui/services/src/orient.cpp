/*
 * Keeps a screen orientation as a number from 0 to 3 and turns it into the word stored in a file,
 * a framebuffer rotation and the direction of the page keys. The file text goes through read and
 * parse to become a number, which rotation_for combines with the panel's natural hold. The
 * resulting rotation then decides in through_for whether page events are swapped. The code keeps
 * no state of its own, so the path and the panel's hold are looked up when asked for.
 */
#include "velmar_ui/services/orient.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"

namespace velmar_ui::orient {
namespace {

// The position in this array is the orientation number, and kTurns is indexed by the same number,
// so both must be reordered together.
constexpr std::array<std::string_view, 4> kWords{"portrait-right", "portrait-left", "landscape-buttons-down",
                                                 "landscape-buttons-up"};
// Quarter turns from the panel's natural hold, by orientation number.
constexpr std::array<unsigned, 4> kTurns{0, 2, 3, 1};

}  // namespace

std::filesystem::path file_path() {
    if (auto v = orvell_platform::env::text("VELMAR_ORIENTATION_FILE")) return *v;
    return "/run/velmar-orientation";
}

// Only surrounding space is forgiven: the match is exact and case-sensitive, so "Portrait-Left"
// gives nothing.
std::optional<std::uint8_t> parse(std::string_view text) {
    std::string_view t = orvell_platform::text::trim(text);
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        if (t == kWords[i]) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

// Numbers past 3 give an empty view, unlike rotation_for, which wraps them.
std::string_view word(std::uint8_t number) { return number < kWords.size() ? kWords[number] : std::string_view{}; }

orvell_platform::Result<std::optional<std::uint8_t>> read(const std::filesystem::path& path) {
    // The file holds one short word; a huge one is refused before it is
    // read (that error already names the path).
    auto bytes = orvell_platform::files::read_whole(path, 1 << 16);
    if (!bytes) {
        // An absent file is a successful read with no orientation, so callers must tell it apart
        // from both an error and a number.
        if (bytes.error().os_code == ENOENT) return std::optional<std::uint8_t>{};
        if (bytes.error().os_code == 0) return orvell_platform::fail(bytes.error());
        return orvell_platform::fail(bytes.error().kind, path.string() + ": " + bytes.error().message);
    }
    if (auto n = parse(*bytes)) return n;
    return orvell_platform::fail(
        orvell_platform::ErrorKind::InvalidData,
        orvell_platform::text::quoted(orvell_platform::text::trim(*bytes)) + " is not one of the four orientations");
}

// A panel that is not natively portrait gets one more quarter turn. Number 1 gives 2 turns on a
// portrait panel and 3 on the other kind, while number 2 gives 3 + 1 = 4 there, handed to quarters
// unreduced.
fb::Rotation rotation_for(std::uint8_t number, bool native_portrait) {
    return fb::Rotation::quarters(kTurns[number % 4] + (native_portrait ? 0 : 1));
}

// The rotations differ by panel but describe the same holds: counting four quarter turns as none,
// both branches pick numbers 1 and 2 of rotation_for.
bool keys_reversed(fb::Rotation rotation, bool native_portrait) {
    if (native_portrait) return rotation == fb::Rotation::Cw180 || rotation == fb::Rotation::Cw270;
    return rotation == fb::Rotation::None || rotation == fb::Rotation::Cw270;
}

orvell_platform_linux::input::Event through_for(orvell_platform_linux::input::Event event, fb::Rotation rotation,
                                                bool native_portrait) {
    using orvell_platform_linux::input::EventKind;
    if (!keys_reversed(rotation, native_portrait)) return event;
    if (event.kind == EventKind::PageBack)
        event.kind = EventKind::PageForward;
    else if (event.kind == EventKind::PageForward)
        event.kind = EventKind::PageBack;
    return event;
}

orvell_platform_linux::input::Event through(orvell_platform_linux::input::Event event, fb::Rotation rotation) {
    return through_for(event, rotation, orvell_platform::native_portrait());
}

}  // namespace velmar_ui::orient
