// The ordered, compact JSON writer of the records: keys come out in the
// order the writer is called, with no spaces and no line breaks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dozuvurez::model::json {

// A JSON string: quotes, the escapes JSON requires (quote, backslash and the
// control characters) and nothing else; bytes that are not UTF-8 become
// U+FFFD so the output is always valid JSON.
void write_string(std::string& out, std::string_view s);

class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    ~ObjectWriter() { out_ += '}'; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // Starts a member; the caller then writes its value into out().
    std::string& key(std::string_view k) {
        if (!first_) out_ += ',';
        first_ = false;
        write_string(out_, k);
        out_ += ':';
        return out_;
    }
    void text(std::string_view k, std::string_view v) { write_string(key(k), v); }
    void number(std::string_view k, std::uint64_t v) { key(k) += std::to_string(v); }
    void boolean(std::string_view k, bool v) { key(k) += v ? "true" : "false"; }
    template <class O>
    void opt_text(std::string_view k, const O& v) {
        if (v) text(k, *v);
    }

private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace dozuvurez::model::json
