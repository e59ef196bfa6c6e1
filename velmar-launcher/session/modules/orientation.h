// The orientation watch: on a device that senses how it is held, something
// outside the session writes the orientation word into the orientation file
// (velmar_ui::orient::file_path). The watch wakes the session's loop when
// that file is rewritten and turns the word into the rotation the session
// draws in, honouring the user's auto-rotate switch. Applying the rotation is
// the loop's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "orvell_platform/fd.h"

namespace velmar_launcher::modules::orientation {

// The rotation index of an orientation number (velmar_ui::orient::parse's
// 0 portrait-right, 1 portrait-left, 2 and 3 the landscape words): 0 or 2 on
// a natively portrait panel, 1 or 3 on a natively landscape one; none for a
// landscape word, which never turns the session.
std::optional<std::uint8_t> rotation_of(std::uint8_t orientation, bool native_portrait);

class OrientationWatch {
public:
    // The watch over the orientation file the environment names.
    static OrientationWatch open(bool enabled, bool native_portrait);
    // The same over a given file (tests).
    static OrientationWatch open_at(std::filesystem::path file, bool enabled, bool native_portrait);

    // A rotation index 0 to 3, or none for no change. With auto-rotate off
    // an enabled watch answers 0 whatever the file says.
    std::optional<std::uint8_t> poll(bool auto_rotate);

    // Readable when the file's folder saw a file written and closed or moved
    // in; -1 when nothing is watched.
    int fd() const noexcept { return fd_.get(); }
    bool enabled() const noexcept { return enabled_; }
    const std::filesystem::path& file() const noexcept { return file_; }

private:
    std::filesystem::path file_;
    orvell_platform::UniqueFd fd_;
    bool enabled_ = false;
    bool native_portrait_ = true;
};

}  // namespace velmar_launcher::modules::orientation
