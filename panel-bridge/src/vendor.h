// The vendor's e-paper plug-in: which boards it serves, the check that the
// file on the board is a release this bridge accepts, and the one copy of it
// that runs.
//
// The file is hashed whole and compared with the digest built in for the
// board; the bytes that were hashed are the bytes that run: the library is
// loaded through the descriptor that was read, its entry points are taken
// from that handle and must lie inside it, and once Qt has loaded its own
// plug-ins no other object in the process may carry the framebuffer's entry
// point. (Qt asking for the plug-in by its path gets the same object: the
// dynamic linker knows the file is loaded already.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace panel_bridge {

enum class Board { Remarkable2, PaperPure };

// The board named by the bytes of /proc/device-tree/model: the device
// table's reMarkable 2 or Paper Pure, found by the table's rule (at most the
// one trailing NUL the device tree keeps).
std::optional<Board> board_of(std::string_view model_bytes);

// Lowercase hexadecimal SHA-256 of everything that can be read from fd.
orvell_platform::Result<std::string> digest_of(int fd);

// The entry points of the plug-in, by their mangled names.
inline constexpr const char* kInstanceSymbol = "_ZN13EPFramebuffer8instanceEv";
inline constexpr const char* kSyncSymbol = "_ZN19EPFramebufferSwtcon4syncEv";
inline constexpr const char* kScreenModeSymbol = "_ZN15EPScreenModeMap12uiScreenModeE";
inline constexpr const char* kModeItemMetaSymbol = "_ZN16EPScreenModeItem16staticMetaObjectE";
inline constexpr const char* kFramebufferMetaSymbol = "_ZN13EPFramebuffer16staticMetaObjectE";

struct EntryPoints {
    void* (*instance)() = nullptr;           // EPFramebuffer::instance(), a QObject
    void (*sync)(void* self) = nullptr;      // EPFramebufferSwtcon::sync() on that instance
    int* ui_screen_mode = nullptr;           // EPScreenModeMap::uiScreenMode
    const void* mode_item_meta = nullptr;    // EPScreenModeItem::staticMetaObject
    const void* framebuffer_meta = nullptr;  // EPFramebuffer::staticMetaObject
};

// Loads the library behind fd (the descriptor that was hashed).
orvell_platform::Result<void*> load_verified(int fd);

// Every entry point, found through the handle and defined by the object
// the handle names (not by one of its dependencies); the error names the
// first that is missing or lies elsewhere.
orvell_platform::Result<EntryPoints> resolve_entry_points(void* handle);

// Fails when an object other than the handle's defines the framebuffer's
// entry point: a second copy of the plug-in that nobody checked.
orvell_platform::Status no_other_copy(void* handle);

}  // namespace panel_bridge
