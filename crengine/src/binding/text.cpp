/*
 * Carries text between C++ strings and the C engine. On the way in, c_str and c_path refuse a NUL
 * byte and return an owned copy. On the way out, out_string and out_fields let two_calls size the
 * buffer, then decode or fields cuts it up and checks that it is UTF-8.
 */
#include "crengine/text.h"

#include <cstring>

#include "orvell_platform/text.h"

namespace crengine::text {

using error::Error;
using error::Kind;

namespace {

// Where the first bad UTF-8 sequence of bytes starts, in the wording of
// the binding's messages; empty when the bytes are UTF-8.
std::string utf8_problem(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length; 0 marks a byte that cannot start a
        // sequence, such as a stray 0x80.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 lead past U+10FFFF.
        if (len == 0 || c == 0xC0 || c == 0xC1 || c > 0xF4)
            return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
        std::size_t good = 1;
        for (; good < len; ++good) {
            // For 'a', 0xE2, 0x82 the third byte of the sequence is missing, so the report is an
            // incomplete sequence from index 1.
            if (i + good >= s.size()) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            unsigned char d = static_cast<unsigned char>(s[i + good]);
            bool ok = (d & 0xC0) == 0x80;
            // Only the second byte has narrower limits: after 0xE0 and 0xF0 they shut out overlong
            // forms, after 0xED surrogates, after 0xF4 values past U+10FFFF.
            if (good == 1) {
                if (c == 0xE0 && d < 0xA0) ok = false;
                if (c == 0xED && d > 0x9F) ok = false;
                if (c == 0xF0 && d < 0x90) ok = false;
                if (c == 0xF4 && d > 0x8F) ok = false;
            }
            if (!ok)
                return "invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " + std::to_string(i);
        }
        i += len;
    }
    return {};
}

error::Result<std::string> checked_utf8(const char* call, std::string s) {
    auto problem = utf8_problem(s);
    if (!problem.empty())
        return std::unexpected(Error::here(call, Kind::NotUtf8, "the shim wrote bytes that are not UTF-8: " + problem));
    return s;
}

}  // namespace

error::Result<std::string> c_str(const char* call, const char* what, std::string_view text) {
    // C code would stop at the NUL and silently use a shortened text.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(
            Error::here(call, Kind::Nul,
                        std::string("the ") + what + " has a NUL byte in it: " + orvell_platform::text::quoted(text)));
    return std::string(text);
}

error::Result<std::string> c_path(const char* call, const std::filesystem::path& path) {
    // File names need not be UTF-8, so the bytes go out unchanged; only the error message gets a
    // readable form.
    const std::string& bytes = path.native();
    if (bytes.find('\0') != std::string::npos)
        return std::unexpected(Error::here(
            call, Kind::Nul, "the path " + orvell_platform::text::lossy_utf8(bytes) + " has a NUL byte in it"));
    return bytes;
}

error::Result<std::string> decode(const char* call, const std::vector<char>& buffer) {
    // Only what stands before the first NUL counts, so a buffer starting with one gives an empty
    // string.
    auto nul = std::find(buffer.begin(), buffer.end(), '\0');
    if (nul == buffer.end())
        return std::unexpected(Error::here(call, Kind::Internal, "the shim filled the buffer and left no terminator"));
    return checked_utf8(call, std::string(buffer.begin(), nul));
}

error::Result<std::vector<std::string>> fields(const char* call, const std::vector<char>& buffer, std::size_t written) {
    // Refusing 0 also keeps written - 1 below from wrapping round.
    if (written == 0 || written > buffer.size())
        return std::unexpected(Error::here(call, Kind::Internal,
                                           "the shim wrote a record of " + std::to_string(written) + " bytes into " +
                                               std::to_string(buffer.size()) + " of buffer"));
    // A field is stored only when its NUL is met, so without this check an unterminated last field
    // would be lost.
    if (buffer[written - 1] != '\0')
        return std::unexpected(Error::here(call, Kind::Internal, "the shim's record does not end with a terminator"));
    std::vector<std::string> out;
    std::size_t start = 0;
    // The six bytes "ab", NUL, NUL, "c", NUL give three fields: "ab", an empty one and "c". Empty
    // fields are kept, so positions hold.
    for (std::size_t i = 0; i < written; ++i) {
        if (buffer[i] != '\0') continue;
        auto f = checked_utf8(call, std::string(buffer.data() + start, i - start));
        if (!f) return std::unexpected(f.error());
        out.push_back(std::move(*f));
        start = i + 1;
    }
    return out;
}

// Reads the view's latest message, so it belongs directly after the failed call.
Error c_failure(const crengine_sys::view::View& view, const char* call, int code) {
    return Error::from_code(code, call, view.last_error());
}

namespace {

// Code -5 means the buffer was too small. A text needing 2000 bytes fails the first fill with
// needed set to 2000, and the second gets a buffer of that size. There is no third try: another -5
// is returned as an error.
template <class T, class Decode>
error::Result<T> two_calls(const crengine_sys::view::View& view, const char* call, const Fill& fill, Decode decode_fn) {
    std::vector<char> buf(512, '\0');
    std::size_t needed = 0;
    int code = fill(buf.data(), buf.size(), &needed);
    if (code == 0) return decode_fn(buf, needed);
    if (code != -5) return std::unexpected(c_failure(view, call, code));
    if (needed == 0)
        return std::unexpected(
            Error::here(call, Kind::Internal, "the shim asked for a bigger buffer without saying how big"));
    buf.assign(needed, '\0');
    code = fill(buf.data(), buf.size(), &needed);
    if (code != 0) return std::unexpected(c_failure(view, call, code));
    return decode_fn(buf, needed);
}

}  // namespace

error::Result<std::string> out_string(const crengine_sys::view::View& view, const char* call, const Fill& fill) {
    // The count is dropped because decode looks for the terminator; fields needs it, since its
    // records have NULs inside.
    return two_calls<std::string>(view, call, fill,
                                  [&](const std::vector<char>& b, std::size_t) { return decode(call, b); });
}

error::Result<std::vector<std::string>> out_fields(const crengine_sys::view::View& view, const char* call,
                                                   const Fill& fill) {
    return two_calls<std::vector<std::string>>(
        view, call, fill, [&](const std::vector<char>& b, std::size_t written) { return fields(call, b, written); });
}

}  // namespace crengine::text
