// The addresses a stylesheet's url() terms name, read as CSS reads them:
// its comments, strings and escapes tokenized so that only a real url()
// term yields an address. The copy of an HTML page (html_beside.cpp) takes
// the files its styles and linked stylesheets name by these.
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "beside.h"
#include "beside_parts.h"

namespace crengine_shim {

namespace {

bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool css_name(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// A CSS escape at css[at] (a backslash): the character it stands for,
// appended to out, and where the escape ends.
std::size_t css_escape(std::string_view css, std::size_t at, std::string& out) {
    std::size_t i = at + 1;
    if (i >= css.size()) return i;
    if (!std::isxdigit(static_cast<unsigned char>(css[i]))) {
        out += css[i];
        return i + 1;
    }
    unsigned long code = 0;
    std::size_t digits = 0;
    for (; i < css.size() && digits < 6 && std::isxdigit(static_cast<unsigned char>(css[i])); ++i, ++digits)
        code = code * 16 + std::strtoul(std::string(1, css[i]).c_str(), nullptr, 16);
    if (i < css.size() && css_space(css[i])) ++i;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return i;
}

// A CSS string from its opening quote at css[at]: its value, and where it
// ends (past its closing quote, or at the line end that breaks it).
std::size_t css_string(std::string_view css, std::size_t at, std::string& value, bool& whole) {
    const char quote = css[at];
    whole = false;
    std::size_t i = at + 1;
    while (i < css.size()) {
        const char c = css[i];
        if (c == quote) {
            whole = true;
            return i + 1;
        }
        if (c == '\n' || c == '\r' || c == '\f') return i;  // a bad string
        if (c == '\\') {
            if (i + 1 < css.size() && (css[i + 1] == '\n' || css[i + 1] == '\r' || css[i + 1] == '\f')) {
                i += 2;  // an escaped line end continues the string
                continue;
            }
            i = css_escape(css, i, value);
            continue;
        }
        value += c;
        ++i;
    }
    whole = true;  // the end of the sheet closes a string
    return i;
}

}  // namespace

// The addresses of a stylesheet's url(...) terms, read as CSS reads them:
// comments and strings are no place for one, an address in quotes is a
// string (its escapes decoded), and one without them ends at its ")" and
// holds no quote, bracket or inner white space (else it is no address).
std::vector<std::string> css_urls(std::string_view css) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < css.size()) {
        const char c = css[i];
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::string ignored;
            bool whole = false;
            i = css_string(css, i, ignored, whole);
            continue;
        }
        if (c == '\\') {
            std::string ignored;
            i = css_escape(css, i, ignored);
            continue;
        }
        // url( as a function: not the tail of a longer name.
        if (!starts_with_nocase(css.substr(i), "url(") || (i > 0 && css_name(css[i - 1]))) {
            ++i;
            continue;
        }
        i += 4;
        while (i < css.size() && css_space(css[i])) ++i;
        std::string url;
        bool good = true;
        if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
            bool whole = false;
            i = css_string(css, i, url, whole);
            good = whole;
            while (i < css.size() && css_space(css[i])) ++i;
            if (i >= css.size() || css[i] != ')') good = false;
        } else {
            while (i < css.size() && css[i] != ')') {
                const char u = css[i];
                if (css_space(u)) {
                    while (i < css.size() && css_space(css[i])) ++i;
                    if (i < css.size() && css[i] != ')') good = false;
                    break;
                }
                if (u == '"' || u == '\'' || u == '(' || static_cast<unsigned char>(u) < 0x20) {
                    good = false;
                    break;
                }
                if (u == '\\') {
                    i = css_escape(css, i, url);
                    continue;
                }
                url += u;
                ++i;
            }
        }
        // A bad address runs to its ")" (escapes and all), as CSS skips it.
        while (i < css.size() && css[i] != ')') i += css[i] == '\\' ? 2 : 1;
        if (i < css.size()) ++i;
        if (good) out.push_back(std::move(url));
    }
    return out;
}

}  // namespace crengine_shim
