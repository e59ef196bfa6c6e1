/*
 * Does the file work behind the store's saves: new text goes to a temporary file beside the target
 * and is renamed over it, so a failure before the rename leaves the previous file as it was. One
 * writer prints its failure through say and the other hands the message back, with an empty string
 * for success. set_aside serves the loaders, which call it before a save can replace a file they
 * could not use.
 */
#include "store_files.h"

#include <cerrno>
#include <cstdio>

#include "orvell_platform/files.h"
#include "orvell_records/savefile.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::store_files {

namespace files = orvell_platform::files;
namespace savefile = orvell_records::savefile;

void say(std::string_view sentence) {
    std::string line = "velmar-reader: ";
    line += sentence;
    orvell_platform_linux::log::say(line);
}

std::string write_state_quietly(const std::filesystem::path& dir, const std::filesystem::path& path,
                                std::string_view body) {
    if (auto r = files::make_dirs(dir, folder_mode); !r)
        return "cannot make " + dir.string() + ": " + r.error().message;
    std::filesystem::path temp = path.string() + ".new";
    files::WriteStep step{};
    auto w = files::write_whole(path, body, {.temp_path = temp}, &step);
    if (w) return {};
    // step tells how far write_whole got, and so which path to name: the target after a failed
    // rename, the temporary file before it.
    if (step == files::WriteStep::Rename) return "cannot put " + path.string() + " in place: " + w.error().message;
    return "cannot write " + temp.string() + ": " + w.error().message;
}

bool write_state(const std::filesystem::path& dir, const std::filesystem::path& path, std::string_view body,
                 const Tails& tails) {
    if (auto r = files::make_dirs(dir, folder_mode); !r) {
        say("cannot make " + dir.string() + ": " + r.error().message + std::string(tails.make));
        return false;
    }
    std::filesystem::path temp = path.string() + ".new";
    files::WriteStep step{};
    auto w = files::write_whole(path, body, {.temp_path = temp}, &step);
    if (w) return true;
    if (step == files::WriteStep::Rename) {
        say("cannot put " + path.string() + " in place: " + w.error().message + std::string(tails.rename));
    } else {
        say("cannot write " + temp.string() + ": " + w.error().message + std::string(tails.write));
    }
    return false;
}

void set_aside(const std::filesystem::path& path) {
    // Nothing is printed when savefile::set_aside gives back no result.
    if (auto aside = savefile::set_aside(path, path.filename().string() + ".unreadable")) {
        say(savefile::set_aside_sentence(path, *aside));
    }
}

}  // namespace orvell_records::store_files
