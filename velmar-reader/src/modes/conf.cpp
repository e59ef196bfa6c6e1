// Writing reader.conf whole and safely.
#include <system_error>

#include "modes/app.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "say.h"

namespace velmar_reader::app {

// The new text goes to a temporary file beside the old one and is then renamed over it, so a write
// that fails leaves the earlier settings in place.
void save_conf(const std::filesystem::path& path, const velmar_ui::conf::Conf& conf) {
    std::error_code ec;
    // A folder that already exists is no error, so this can run before each save.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        say("cannot make " + path.parent_path().string() + ": " + orvell_platform::os_error_text(ec.value()) +
            ". The settings will not be remembered.");
        return;
    }
    orvell_platform::files::WriteOptions options;
    options.temp_suffix = ".new";
    // write_whole reports its stage here, which lets the message name the file that failed: the
    // ".new" one or the final one.
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    if (auto w = orvell_platform::files::write_whole(path, conf.render(), options, &step); !w) {
        if (step == orvell_platform::files::WriteStep::Rename) {
            say("cannot put " + path.string() + " in place: " + w.error().text());
        } else {
            say("cannot write " + path.string() + ".new: " + w.error().text());
        }
    }
}

}  // namespace velmar_reader::app
