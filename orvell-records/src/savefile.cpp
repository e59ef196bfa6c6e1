#include "orvell_records/savefile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_ui::savefile {

namespace files = orvell_platform::files;

Read read(const std::filesystem::path& path, std::size_t limit) {
    Read out;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return out;
    auto bytes = files::read_whole(path, limit);
    if (!bytes) {
        // Something is there (a link to nothing, a folder): not a first
        // start, and not to be written over.
        out.state = Read::Unusable;
        out.fault = bytes.error().kind == orvell_platform::ErrorKind::InvalidData ? Read::TooLarge : Read::System;
        out.why = bytes.error().message;
        return out;
    }
    if (!orvell_platform::text::is_valid_utf8(*bytes)) {
        out.state = Read::Unusable;
        out.fault = Read::NotText;
        out.why = "it is not UTF-8 text";
        return out;
    }
    out.state = Read::Text;
    out.text = std::move(*bytes);
    return out;
}

orvell_platform::Result<std::filesystem::path> set_aside(const std::filesystem::path& path,
                                                         std::string_view aside_name) {
    const std::filesystem::path aside =
        (path.has_parent_path() ? path.parent_path() : std::filesystem::path(".")) / aside_name;
    if (std::rename(path.c_str(), aside.c_str()) != 0) return orvell_platform::fail_errno(errno);
    return aside;
}

void set_aside_saying(const std::filesystem::path& path, std::string_view what,
                      const std::function<void(std::string_view)>& say) {
    if (auto aside = set_aside(path)) {
        say("the " + std::string(what) + " that did not load is kept as " + aside->string());
    } else {
        say("could not set " + path.string() + " aside: " + aside.error().message);
    }
}

orvell_platform::Status write(const std::filesystem::path& path, std::string_view text, std::string_view temp_name) {
    if (path.has_parent_path()) {
        if (auto made = files::make_dirs(path.parent_path()); !made) return made;
    }
    files::WriteOptions options;
    if (!temp_name.empty()) {
        options.temp_path = (path.has_parent_path() ? path.parent_path() : std::filesystem::path(".")) / temp_name;
    }
    return files::write_whole(path, text, options);
}

}  // namespace velmar_ui::savefile
