// How the device is held: the orientation file written by the home launcher
// or a boot script, the four orientation words, and what a held orientation
// does to the rotation and to the two page keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_platform_linux/input/event.h"
#include "velmar_ui/panel/fb_rotation.h"

namespace velmar_ui::orient {

// Orientation numbers as parse gives them.
inline constexpr std::uint8_t PortraitRight = 0;         // "portrait-right"
inline constexpr std::uint8_t PortraitLeft = 1;          // "portrait-left"
inline constexpr std::uint8_t LandscapeButtonsDown = 2;  // "landscape-buttons-down"
inline constexpr std::uint8_t LandscapeButtonsUp = 3;    // "landscape-buttons-up"

// VELMAR_ORIENTATION_FILE when set to valid text (an empty value is kept and
// later reads as "not found"), else "/run/velmar-orientation".
std::filesystem::path file_path();

// Reads the orientation file. A missing file is no orientation, not an
// error; any other read failure is "{path}: {system text}"; a word that is
// not one of the four is "{quoted content} is not one of the four
// orientations". Nothing is logged: the caller keeps its rotation.
orvell_platform::Result<std::optional<std::uint8_t>> read(const std::filesystem::path& path);

// Trims Unicode white space and compares exactly (case matters).
std::optional<std::uint8_t> parse(std::string_view text);

// The word of an orientation number ("portrait-right", ...), empty past 3.
std::string_view word(std::uint8_t number);

// The rotation the reader follows for an orientation: (k + b) mod 4, where
// k is the word's turn index and b is 1 on a natively landscape panel.
fb::Rotation rotation_for(std::uint8_t number, bool native_portrait);

// The page keys sit reversed under this rotation: natively portrait and
// Cw180 or Cw270, or natively landscape and None or Cw270 ("portrait-left"
// and "landscape-buttons-down" either way).
bool keys_reversed(fb::Rotation rotation, bool native_portrait);

// Passes an input event through the held orientation: PageBack and
// PageForward are exchanged (their long-press flag kept) when the keys sit
// reversed; every other event is returned unchanged. through() asks the
// device profile whether the panel is natively portrait.
orvell_platform_linux::input::Event through(orvell_platform_linux::input::Event event, fb::Rotation rotation);
orvell_platform_linux::input::Event through_for(orvell_platform_linux::input::Event event, fb::Rotation rotation,
                                                bool native_portrait);

// Whether the app turns its picture with the device's orientation:
// VELMAR_AUTO_ROTATE when it is set and valid text (true exactly for "1");
// else false on a device that cannot auto-rotate; else the auto-rotate switch
// of the home preferences on the card.
bool auto_rotate();
// The same with the environment value and the device's flag given, and the
// preferences read from the given card and mount table.
bool auto_rotate_with(const std::optional<std::string>& env_value, bool device_can, const std::filesystem::path& card,
                      const std::filesystem::path& mounts);

}  // namespace velmar_ui::orient
