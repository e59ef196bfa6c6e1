// The strict reader under the records. The JSON text is tokenised by
// nlohmann's SAX parser (which checks the syntax, UTF-8 and that nothing but
// white space follows the value); each token keeps the offset just past it,
// so the records' own errors can say where they happened. The records then
// read the tokens front to back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dozuvurez/util/error.h"

namespace dozuvurez::model::json {

enum class Tok : std::uint8_t {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    Key,
    String,
    Unsigned,
    Signed,
    Float,
    Bool,
    Null,
};

struct Token {
    explicit Token(Tok k) : kind(k) {}
    Tok kind;
    bool boolean = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    std::string text;     // key, string, or a float's literal
    std::size_t end = 0;  // offset just past the token
};

// A read failure: its message and the offset it refers to.
struct ReadFailure {
    std::string message;
    std::size_t offset;
};

// What was found, in the words of the type errors: `string "x"`,
// `integer `5``, `floating point `1.5``, `boolean `true``, `null`, `map`,
// `sequence`.
std::string found(const Token& t);

class Reader {
public:
    explicit Reader(std::string_view src) : src_(src) {}

    // Tokenises the whole text; false with failure() set on a syntax error.
    bool tokenise();

    const Token& peek() const { return toks_[pos_]; }
    const Token& next() { return toks_[pos_++]; }
    bool at_end() const { return pos_ >= toks_.size(); }
    // The offset just past the last token taken.
    std::size_t offset() const { return pos_ == 0 ? 0 : toks_[pos_ - 1].end; }

    // Skips one whole value (scalar, object or array), without recursion.
    void skip_value();

    [[noreturn]] void fail(std::string message, std::size_t offset) const;
    [[noreturn]] void fail_type(const Token& t, std::string_view expected) const;

    const ReadFailure& failure() const { return failure_; }
    std::vector<Token>& tokens() { return toks_; }

    // The error of a failure: the message, " at line L column C".
    Error error(const ReadFailure& f) const;

private:
    std::string_view src_;
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    ReadFailure failure_{};
};

}  // namespace dozuvurez::model::json
