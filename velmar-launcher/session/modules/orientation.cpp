#include "modules/orientation.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "orvell_platform/error.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/services/orient.h"

namespace velmar_launcher::modules::orientation {

namespace orient = velmar_ui::orient;

std::optional<std::uint8_t> rotation_of(std::uint8_t orientation, bool native_portrait) {
    switch (orientation) {
        case orient::PortraitRight:
            return native_portrait ? 0 : 1;
        case orient::PortraitLeft:
            return native_portrait ? 2 : 3;
        default:
            return std::nullopt;
    }
}

OrientationWatch OrientationWatch::open(bool enabled, bool native_portrait) {
    return open_at(orient::file_path(), enabled, native_portrait);
}

OrientationWatch OrientationWatch::open_at(std::filesystem::path file, bool enabled, bool native_portrait) {
    OrientationWatch w;
    w.file_ = std::move(file);
    w.enabled_ = enabled;
    w.native_portrait_ = native_portrait;
    const std::filesystem::path folder = w.file_.parent_path();
    if (!enabled || folder.empty()) return w;
    orvell_platform::UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd || ::inotify_add_watch(fd.get(), folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        // Without the watch the loop still reads the file on every turn; it
        // only wakes later.
        orvell_platform_linux::log::say("slate-session: orientation: cannot watch " + folder.string() + ": " +
                                        orvell_platform::os_error_text(errno));
        return w;
    }
    w.fd_ = std::move(fd);
    return w;
}

std::optional<std::uint8_t> OrientationWatch::poll(bool auto_rotate) {
    if (fd_) {
        char drain[1024];
        while (::read(fd_.get(), drain, sizeof drain) > 0) {
        }
    }
    if (!auto_rotate) return enabled_ ? std::optional<std::uint8_t>(0) : std::nullopt;
    if (!enabled_) return std::nullopt;
    auto word = orient::read(file_);
    if (!word || !*word) return std::nullopt;
    return rotation_of(**word, native_portrait_);
}

}  // namespace velmar_launcher::modules::orientation
