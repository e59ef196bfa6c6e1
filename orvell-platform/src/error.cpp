/*
 * Turns system error numbers into Error values that carry a kind to branch on, a message to read
 * and the number itself. Context is put in front of the message, so wrapping an error repeatedly
 * reads from the outermost step to the cause.
 */
#include "orvell_platform/error.h"

#include <cstring>

namespace orvell_platform {

ErrorKind kind_of_errno(int code) noexcept {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return ErrorKind::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::PermissionDenied;
        case EEXIST:
            return ErrorKind::AlreadyExists;
        case EINVAL:
        case ENAMETOOLONG:
            return ErrorKind::InvalidInput;
        case ENOTSUP:
        case ENOSYS:
        case ENOTTY:
            return ErrorKind::Unsupported;
        case ETIMEDOUT:
            return ErrorKind::TimedOut;
        case EPIPE:
        case ECONNRESET:
            return ErrorKind::BrokenPipe;
        case EINTR:
            return ErrorKind::Interrupted;
        // On Linux EWOULDBLOCK is the same number, so a label for it as well would not compile.
        case EAGAIN:
            return ErrorKind::WouldBlock;
        default:
            // EIO, for one, lands here; from_errno still keeps its number in the Error.
            return ErrorKind::Other;
    }
}

// For ENOENT, which is 2 on Linux, glibc's text gives "No such file or directory (os error 2)".
std::string os_error_text(int code) {
    char buf[256];
    // GNU strerror_r returns the text, which need not be in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    std::string out = text ? text : "Unknown error";
    out += " (os error ";
    out += std::to_string(code);
    out += ")";
    return out;
}

Error Error::from_errno(int code) { return Error{kind_of_errno(code), os_error_text(code), code}; }

Error Error::from_errno(int code, std::string_view context) {
    std::string m(context);
    m += ": ";
    m += os_error_text(code);
    return Error{kind_of_errno(code), std::move(m), code};
}

Error Error::with_context(std::string_view context) const {
    std::string m(context);
    m += ": ";
    m += message;
    // Kind and number pass through unchanged, so callers can still branch on them after wrapping.
    return Error{kind, std::move(m), os_code};
}

}  // namespace orvell_platform
