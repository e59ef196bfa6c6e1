#include "machinery/sys_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_launcher::machinery {

orvell_platform::Result<std::string> read_trimmed(const std::filesystem::path& path) {
    auto text = orvell_platform::files::read_whole(path, 4096);
    if (!text) return std::unexpected(text.error());
    return std::string(orvell_platform::text::trim(*text));
}

orvell_platform::Status write_attr(const std::filesystem::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC);
    if (fd < 0) return orvell_platform::fail_errno(errno);
    const ssize_t n = ::write(fd, text.data(), text.size());
    const int e = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) return orvell_platform::fail_errno(n < 0 ? e : EIO);
    return {};
}

}  // namespace velmar_launcher::machinery
