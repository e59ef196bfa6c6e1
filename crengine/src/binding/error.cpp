/*
 * Builds the Error values the binding returns and turns them into text. Failures the engine
 * reports by number come in through from_code, those the binding finds itself through here, and
 * only the former carry a code.
 */
#include "crengine/error.h"

namespace crengine::error {

const char* display_name(Kind kind) {
    switch (kind) {
        case Kind::Arg:
            return "CRE_ERR_ARG";
        case Kind::State:
            return "CRE_ERR_STATE";
        case Kind::Io:
            return "CRE_ERR_IO";
        case Kind::Format:
            return "CRE_ERR_FORMAT";
        case Kind::Range:
            return "CRE_ERR_RANGE";
        case Kind::NotFound:
            return "CRE_ERR_NOTFOUND";
        case Kind::Internal:
            return "CRE_ERR_INTERNAL";
        case Kind::NoCover:
            return "CRE_ERR_NO_COVER";
        case Kind::NotOneImage:
            return "CRE_ERR_NOT_ONE_IMAGE";
        case Kind::Undefined:
            return "an undefined code";
        case Kind::AlreadyOpen:
            return "an engine is already open";
        case Kind::Nul:
            return "a NUL byte in a string";
        case Kind::NotUtf8:
            return "not UTF-8";
        case Kind::BufferSize:
            return "the buffer is the wrong size";
    }
    // Reached only by a Kind value outside the enumerators.
    return "an undefined code";
}

Kind kind_of_code(std::int32_t code) {
    // -1 becomes Kind(0) and -9 becomes Kind(8), so the first nine enumerators must keep the order
    // of the engine's codes. 0, positive codes and -10 are Undefined.
    if (code >= -9 && code <= -1) return Kind(-code - 1);
    return Kind::Undefined;
}

Error Error::here(const char* call, Kind kind, std::string message) {
    Error e;
    e.call = call;
    e.kind = kind;
    e.message = std::move(message);
    return e;
}

Error Error::from_code(std::int32_t code, const char* call, std::string message) {
    Error e;
    e.code = code;
    e.call = call;
    e.kind = kind_of_code(code);
    e.message = std::move(message);
    return e;
}

// Code -12 from cre_set_dpi with the message "bad" gives "cre_set_dpi: bad (an undefined code,
// -12)"; an error without a code ends after the message.
std::string Error::text() const {
    std::string out = std::string(call) + ": " + message;
    if (code) out += std::string(" (") + display_name(kind) + ", " + std::to_string(*code) + ")";
    return out;
}

}  // namespace crengine::error
