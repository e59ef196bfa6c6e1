// Texts across the C interface: checked conversions of the binding's texts
// and numbers into the C side's types, and the binding's side of the
// two-call buffer protocol by which texts and records come back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crengine/error.h"
#include "crengine_sys/view.h"

namespace crengine::text {

// The text as a NUL-terminated C string; a NUL byte inside is refused
// (kind Nul) with "the {what} has a NUL byte in it: {quoted text}".
error::Result<std::string> c_str(const char* call, const char* what, std::string_view text);
// A path's bytes as a NUL-terminated C string; a NUL byte is refused with
// "the path {path} has a NUL byte in it".
error::Result<std::string> c_path(const char* call, const std::filesystem::path& path);

// The text the C side wrote into a buffer: the bytes before the first NUL.
error::Result<std::string> decode(const char* call, const std::vector<char>& buffer);
// A record of texts: written bytes (terminator included) split at NULs.
error::Result<std::vector<std::string>> fields(const char* call, const std::vector<char>& buffer, std::size_t written);

// One C call with its buffer, size and needed-size slot still open.
using Fill = std::function<int(char* buf, std::size_t size, std::size_t* needed)>;

// The two-call protocol: a 512-byte buffer first, then exactly the size the
// C side asked for; errors carry the view's last-error text.
error::Result<std::string> out_string(const crengine_sys::view::View& view, const char* call, const Fill& fill);
error::Result<std::vector<std::string>> out_fields(const crengine_sys::view::View& view, const char* call,
                                                   const Fill& fill);

// The error of a failed C call on a view: its code, the call, the view's
// last-error text (read at once).
error::Error c_failure(const crengine_sys::view::View& view, const char* call, int code);

}  // namespace crengine::text
