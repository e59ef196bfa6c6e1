// Error values shared by every library and program of the system.
//
// A function that can fail returns Result<T>: the value, or an Error that
// carries its kind and one plain-English sentence. The sentence never ends
// with a newline; whoever logs it adds the prefix and the line end. No
// exception crosses a library boundary.
#pragma once

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace orvell_platform {

enum class ErrorKind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    InvalidInput,
    InvalidData,
    Unsupported,
    TimedOut,
    BrokenPipe,
    UnexpectedEof,
    Interrupted,
    WouldBlock,
    Other,
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string message;
    // The operating system's error number when the failure came from a
    // system call, else 0.
    int os_code = 0;

    Error() = default;
    Error(ErrorKind k, std::string m, int code = 0) : kind(k), message(std::move(m)), os_code(code) {}

    const std::string& text() const noexcept { return message; }

    // The system error's standard text: its description, " (os error N)".
    static Error from_errno(int code);
    // The same, with "{context}: " in front.
    static Error from_errno(int code, std::string_view context);

    static Error other(std::string m) { return {ErrorKind::Other, std::move(m)}; }
    static Error invalid_input(std::string m) { return {ErrorKind::InvalidInput, std::move(m)}; }
    static Error invalid_data(std::string m) { return {ErrorKind::InvalidData, std::move(m)}; }
    static Error unsupported(std::string m) { return {ErrorKind::Unsupported, std::move(m)}; }
    static Error not_found(std::string m) { return {ErrorKind::NotFound, std::move(m)}; }
    static Error timed_out(std::string m) { return {ErrorKind::TimedOut, std::move(m)}; }
    static Error unexpected_eof(std::string m) { return {ErrorKind::UnexpectedEof, std::move(m)}; }

    // The same error with "{context}: " in front of its sentence.
    Error with_context(std::string_view context) const;
};

// Maps an errno value to the kind the rest of the system reasons about.
ErrorKind kind_of_errno(int code) noexcept;

// The C library's description of an error number followed by " (os error N)".
std::string os_error_text(int code);

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected<Error>(Error{kind, std::move(message)});
}
inline std::unexpected<Error> fail_errno(int code) { return std::unexpected<Error>(Error::from_errno(code)); }
inline std::unexpected<Error> fail_errno(int code, std::string_view context) {
    return std::unexpected<Error>(Error::from_errno(code, context));
}

}  // namespace orvell_platform
