// The binding's one error value. Every operation of the binding answers a
// value or an Error; a failure of the C interface keeps its return code,
// the C function's name and the shim's last-error text of the view.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace crengine::error {

enum class Kind : std::uint8_t {
    Arg = 0,
    State = 1,
    Io = 2,
    Format = 3,
    Range = 4,
    NotFound = 5,
    Internal = 6,
    NoCover = 7,
    NotOneImage = 8,
    Undefined = 9,
    AlreadyOpen = 10,
    Nul = 11,
    NotUtf8 = 12,
    BufferSize = 13,
};

// "CRE_ERR_ARG", ..., "an undefined code", "the buffer is the wrong size".
const char* display_name(Kind kind);
// The kind a return code of the C interface stands for: -1 to -9 their
// own, any other non-zero code Undefined.
Kind kind_of_code(std::int32_t code);

struct Error {
    std::optional<std::int32_t> code;
    std::string message;
    const char* call = "";
    Kind kind = Kind::Internal;

    // An error of the binding itself, made before or outside a C call.
    static Error here(const char* call, Kind kind, std::string message);
    // An error from a C call's return code and the view's last-error text.
    static Error from_code(std::int32_t code, const char* call, std::string message);

    // "{call}: {message} ({kind}, {code})", or "{call}: {message}" without
    // a code.
    std::string text() const;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

}  // namespace crengine::error
