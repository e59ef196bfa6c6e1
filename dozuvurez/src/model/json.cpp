/*
 * Holds the low-level half of JSON handling: write_string escapes a text for output, and Reader
 * turns a text into tokens for the record readers. tokenise runs nlohmann's SAX parser over the
 * text, and Collector appends one token per event to a flat list. Each token carries the offset
 * where it ends, taken from a mark that MarkingIterator moves as the parser reads. A failure
 * travels as a ReadFailure with such an offset, and Reader::error turns that into a line and a
 * column. tokenise must have succeeded before tokens are taken.
 */
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iterator>

#include "json_read.h"
#include "json_write.h"
#include "orvell_platform/text.h"

namespace dozuvurez::model::json {

// Escapes the quote, the backslash and control characters; other characters go out as plain UTF-8.
void write_string(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Without this cast, bytes from 0x80 up would be negative where char is signed and would
        // pass the ASCII test.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out += hex[c >> 4];
                        out += hex[c & 15];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        std::size_t start = i;
        // Moves i past the bytes it has taken, and the loop relies on that to advance.
        char32_t cp = orvell_platform::text::decode_utf8(s, i);
        // U+FFFD can also be a genuine character of the text, three bytes long, which is copied as
        // it is. Other bytes that decode to it are replaced.
        if (cp == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(s.substr(start, i - start));
        }
    }
    out += '"';
}

namespace {

// An input iterator over the text that leaves, wherever the parser is, the
// offset of the next byte it would read.
struct MarkingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    // Copies of the iterator share this pointer, so progress shows in the one variable whichever
    // copy the parser moves.
    const char** mark = nullptr;

    reference operator*() const { return *p; }
    MarkingIterator& operator++() {
        ++p;
        *mark = p;
        return *this;
    }
    MarkingIterator operator++(int) {
        MarkingIterator old = *this;
        // Goes through the prefix form so that the mark moves too.
        ++*this;
        return old;
    }
    bool operator==(const MarkingIterator& o) const { return p == o.p; }
    bool operator!=(const MarkingIterator& o) const { return p != o.p; }
};

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Turns parser events into tokens. Each event returns true to go on or false to stop the parser,
// in which case failure holds the reason. The token list belongs to the Reader and is only
// referred to here.
struct Collector : nlohmann::json_sax<nlohmann::json> {
    std::vector<Token>& toks;
    const char* begin;
    const char* const* mark;
    ReadFailure failure{};
    bool failed = false;

    Collector(std::vector<Token>& t, const char* b, const char* const* m) : toks(t), begin(b), mark(m) {}

    // A token costs some 64 bytes whatever its text: without these bounds
    // a body of "[" bytes would cost 64 times its size, and no record nests
    // deeper than a few levels or holds this many values.
    static constexpr std::size_t kMaxDepth = 64;
    // Keys and end tokens count as well: {"a":1} takes four.
    static constexpr std::size_t kMaxTokens = 128 * 1024;
    std::size_t depth = 0;
    // Its result is false, so an event can return it directly to stop the parser.
    bool refuse(std::string message) {
        failure = {std::move(message), here()};
        failed = true;
        return false;
    }
    bool room() {
        if (toks.size() >= kMaxTokens) return refuse("too many values");
        return true;
    }
    bool open(Tok k) {
        // Counted before the test, so 64 open levels pass and the next one is refused.
        if (++depth > kMaxDepth) return refuse("recursion limit exceeded");
        return push(k);
    }
    bool close(Tok k) {
        --depth;
        return push(k);
    }

    std::size_t here() const { return static_cast<std::size_t>(*mark - begin); }
    // A number is known only once the parser has looked at the byte after it.
    std::size_t number_end() const {
        // In [12,3] the parser has taken the comma when it reports 12, so here() is 4 and the step
        // back gives 3. Where the text ends with the number, the last byte is a digit and nothing
        // is taken off.
        std::size_t at = here();
        if (at > 0 && !is_number_char(begin[at - 1])) --at;
        return at;
    }
    bool push(Tok k) {
        if (!room()) return false;
        Token t(k);
        t.end = here();
        toks.push_back(std::move(t));
        return true;
    }

    bool null() override { return push(Tok::Null); }
    bool boolean(bool v) override {
        if (!room()) return false;
        Token t(Tok::Bool);
        t.boolean = v;
        t.end = here();
        toks.push_back(std::move(t));
        return true;
    }
    bool number_integer(number_integer_t v) override {
        if (!room()) return false;
        Token t(Tok::Signed);
        t.i = v;
        t.end = number_end();
        toks.push_back(std::move(t));
        return true;
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (!room()) return false;
        Token t(Tok::Unsigned);
        t.u = v;
        t.end = number_end();
        toks.push_back(std::move(t));
        return true;
    }
    // Integers too large for 64 bits arrive here too. The source text is kept for error messages
    // and the value dropped.
    bool number_float(number_float_t, const string_t& raw) override {
        if (!room()) return false;
        Token t(Tok::Float);
        t.text = raw;
        t.end = number_end();
        toks.push_back(std::move(t));
        return true;
    }
    bool string(string_t& v) override {
        if (!room()) return false;
        Token t(Tok::String);
        t.text = std::move(v);
        t.end = here();
        toks.push_back(std::move(t));
        return true;
    }
    // JSON text yields no binary values, but the interface demands the method.
    bool binary(binary_t&) override { return push(Tok::Null); }
    bool start_object(std::size_t) override { return open(Tok::BeginObject); }
    bool key(string_t& v) override {
        if (!room()) return false;
        Token t(Tok::Key);
        t.text = std::move(v);
        t.end = here();
        toks.push_back(std::move(t));
        return true;
    }
    bool end_object() override { return close(Tok::EndObject); }
    bool start_array(std::size_t) override { return open(Tok::BeginArray); }
    bool end_array() override { return close(Tok::EndArray); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        // nlohmann's text starts with its own tag and position; keep the
        // words after them.
        std::string_view what = ex.what();
        std::size_t col = what.find("column ");
        std::size_t colon = col == std::string_view::npos ? what.find(": ") : what.find(": ", col);
        std::string_view words = colon == std::string_view::npos ? what : what.substr(colon + 2);
        failure.message = orvell_platform::text::lossy_utf8(words);
        std::size_t consumed = static_cast<std::size_t>(*mark - begin);
        // The parser counts reaching the end as one more byte read, so its position can lie past
        // the bytes consumed.
        failure.offset = position > consumed ? consumed : position;
        failed = true;
        return false;
    }
};

}  // namespace

bool Reader::tokenise() {
    // Clears what an earlier run left behind.
    toks_.clear();
    pos_ = 0;
    // nlohmann's lexer skips a byte-order mark; a record allows nothing but
    // white space around its value.
    if (src_.starts_with("\xEF\xBB\xBF")) {
        failure_ = {"expected value", 0};
        return false;
    }
    const char* mark = src_.data();
    Collector c(toks_, src_.data(), &mark);
    MarkingIterator first{src_.data(), &mark};
    MarkingIterator last{src_.data() + src_.size(), &mark};
    bool ok = false;
    try {
        // The last two arguments refuse text after the value and refuse comments.
        ok = nlohmann::json::sax_parse(first, last, &c, nlohmann::json::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        c.failed = true;
        c.failure = {e.what(), static_cast<std::size_t>(mark - src_.data())};
    }
    // The list may hold tokens up to the point of failure, so they must not be read after a false
    // result.
    if (!ok || c.failed) {
        failure_ = c.failure;
        if (failure_.message.empty()) failure_.message = "invalid JSON";
        return false;
    }
    return true;
}

// Expects to stand at the start of a value. A plain value leaves depth at 0 and ends after one
// token; {"a":[1]} goes to 2 and ends when its last brace brings depth back to 0.
void Reader::skip_value() {
    int depth = 0;
    do {
        const Token& t = next();
        switch (t.kind) {
            case Tok::BeginObject:
            case Tok::BeginArray:
                ++depth;
                break;
            case Tok::EndObject:
            case Tok::EndArray:
                --depth;
                break;
            default:
                break;
        }
    } while (depth > 0);
}

// Never returns, and callers depend on that to go on without a check.
void Reader::fail(std::string message, std::size_t offset) const { throw ReadFailure{std::move(message), offset}; }

std::string found(const Token& t) {
    switch (t.kind) {
        case Tok::String:
            return "string " + orvell_platform::text::quoted(t.text);
        case Tok::Unsigned:
            return "integer `" + std::to_string(t.u) + "`";
        case Tok::Signed:
            return "integer `" + std::to_string(t.i) + "`";
        case Tok::Float:
            return "floating point `" + t.text + "`";
        case Tok::Bool:
            return t.boolean ? "boolean `true`" : "boolean `false`";
        case Tok::Null:
            return "null";
        case Tok::BeginObject:
            return "map";
        case Tok::BeginArray:
            return "sequence";
        default:
            return "unexpected token";
    }
}

// A null where a port belongs reads "invalid type: null, expected u16".
void Reader::fail_type(const Token& t, std::string_view expected) const {
    fail("invalid type: " + found(t) + ", expected " + std::string(expected), t.end);
}

Error Reader::error(const ReadFailure& f) const {
    // Keeps the loop below within the text.
    std::size_t off = f.offset > src_.size() ? src_.size() : f.offset;
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < off; ++i) {
        if (src_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Error(f.message + " at line " + std::to_string(line) + " column " + std::to_string(off - line_start));
}

}  // namespace dozuvurez::model::json
