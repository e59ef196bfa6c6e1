// The library's error value: a sentence with an optional chain of causes.
//
// Log lines and the texts handed to the app write an error "with its causes":
// its own text, then ": " and each cause's text in turn. A wrapper that adds
// context keeps the wrapped error as its cause rather than gluing texts, so
// callers can still look at the innermost failure.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace dozuvurez {

struct Error {
    std::string message;
    std::shared_ptr<const Error> cause;

    Error() = default;
    explicit Error(std::string m) : message(std::move(m)) {}
    Error(std::string m, Error c) : message(std::move(m)), cause(std::make_shared<const Error>(std::move(c))) {}

    const std::string& text() const noexcept { return message; }

    // The text followed by ": " and each cause's text.
    std::string chain() const {
        std::string out = message;
        for (const Error* e = cause.get(); e != nullptr; e = e->cause.get()) {
            out += ": ";
            out += e->message;
        }
        return out;
    }

    // A new error saying `context`, caused by this one.
    Error context(std::string context) const& { return Error(std::move(context), *this); }
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace dozuvurez
