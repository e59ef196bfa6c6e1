// What the helper crengine-doc does with a Word 97 document: its paragraphs
// as XHTML, read with libwv in the helper's own process (see
// src/shim/convert/doc.cpp for why never in the reader's).
#include "paragraphs.h"

#include <iconv.h>
#include <wv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvell_platform/text.h"

namespace crengine_shim {

namespace {

struct DocText {
    std::string body;
    bool in_para = false;
    std::string para_tag = "p";  // the element of the paragraph begun
    int field_depth = 0;         // inside field codes (before their results)
    std::vector<bool> field_result;
    std::string codepage;
    iconv_t cd = iconv_t(-1);
    ~DocText() {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }
};

// An 8-bit character of the document's code page, as Unicode.
std::uint32_t from_codepage(DocText& t, U16 c, U16 lid) {
    const char* cp = wvLIDToCodePageConverter(lid);
    if (!cp || !*cp) cp = "CP1252";
    if (t.codepage != cp) {
        if (t.cd != iconv_t(-1)) iconv_close(t.cd);
        t.cd = iconv_open("UTF-16LE", cp);
        t.codepage = cp;
    }
    if (t.cd == iconv_t(-1)) return c;
    char in = char(c & 0xFF);
    unsigned char out[4] = {0, 0, 0, 0};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 1, ol = sizeof out;
    if (iconv(t.cd, &ip, &il, &op, &ol) == std::size_t(-1)) return c;
    return std::uint32_t(out[0] | (out[1] << 8));
}

void put_char(DocText& t, std::uint32_t c) {
    if (t.field_depth > 0 && !t.field_result.back()) return;  // a field's code
    if (!t.in_para) {
        t.body += "<" + t.para_tag + ">";
        t.in_para = true;
    }
    switch (c) {
        case '<':
            t.body += "&lt;";
            return;
        case '>':
            t.body += "&gt;";
            return;
        case '&':
            t.body += "&amp;";
            return;
        default:
            break;
    }
    orvell_platform::text::append_utf8(t.body, c);
}

// The marks of a field (its code, then its result): true when c is one.
bool field_mark(DocText& t, std::uint32_t c) {
    switch (c) {
        case 0x13:  // field begins: its code first
            ++t.field_depth;
            t.field_result.push_back(false);
            return true;
        case 0x14:  // field separator: its result follows
            if (t.field_depth > 0) t.field_result.back() = true;
            return true;
        case 0x15:
            if (t.field_depth > 0) {
                --t.field_depth;
                t.field_result.pop_back();
            }
            return true;
        default:
            return false;
    }
}

int char_proc(wvParseStruct* ps, U16 c, U8 chartype, U16 lid) {
    auto& t = *static_cast<DocText*>(ps->userData);
    std::uint32_t u = chartype ? from_codepage(t, c, lid) : c;
    if (field_mark(t, u)) return 0;
    switch (u) {
        case 0x0B:
            put_char(t, ' ');
            if (t.in_para) t.body += "<br/>";
            return 0;
        case 0x07:
        case 0x09:
            put_char(t, ' ');
            return 0;
        case 0x1E:
            put_char(t, '-');
            return 0;
        case 0x1F:
            put_char(t, 0xAD);
            return 0;
        case 0xA0:
            put_char(t, 0xA0);
            return 0;
        default:
            break;
    }
    if (u < 0x20) return 0;  // paragraph and section marks, pictures
    put_char(t, u);
    return 0;
}

// Special characters: pictures and the like, which are left out, and the
// field marks, which libwv hands here rather than as text.
int special_proc(wvParseStruct* ps, U16 c, CHP*) {
    field_mark(*static_cast<DocText*>(ps->userData), c);
    return 0;
}

// The heading level of a paragraph in one of Word's built-in heading
// styles (Heading 1 to 9), else 0: headings become the book's contents.
int heading_level(const wvParseStruct* ps, const PAP* pap) {
    if (!pap || !ps->stsh.std || pap->istd >= ps->stsh.Stshi.cstd) return 0;
    const unsigned sti = ps->stsh.std[pap->istd].sti;
    return sti >= 1 && sti <= 9 ? int(std::min(sti, 6u)) : 0;
}

int element_proc(wvParseStruct* ps, wvTag tag, void* props, int) {
    auto& t = *static_cast<DocText*>(ps->userData);
    if (tag == PARABEGIN) {
        const int level = heading_level(ps, static_cast<const PAP*>(props));
        t.para_tag = level ? "h" + std::to_string(level) : "p";
    }
    if (tag == PARAEND && t.in_para) {
        t.body += "</" + t.para_tag + ">\n";
        t.in_para = false;
    }
    return 0;
}

}  // namespace

bool doc_paragraphs(const std::string& path, std::string& body, std::string& error) {
    static const bool started = wvInit() == 0 || true;
    (void)started;
    wvParseStruct ps;
    std::memset(&ps, 0, sizeof ps);
    std::string p = path;
    if (wvInitParser(&ps, p.data()) != 0) {
        error = "not a Word document libwv reads";
        return false;
    }
    if (ps.fib.fEncrypted) {
        wvOLEFree(&ps);
        error = "the Word document is encrypted";
        return false;
    }
    DocText text;
    ps.userData = &text;
    wvSetCharHandler(&ps, char_proc);
    wvSetSpecialCharHandler(&ps, special_proc);
    wvSetElementHandler(&ps, element_proc);
    int rc = wvText(&ps);
    wvOLEFree(&ps);
    if (rc != 0) {
        error = "libwv could not read the Word document";
        return false;
    }
    if (text.in_para) text.body += "</" + text.para_tag + ">\n";
    body = std::move(text.body);
    return true;
}

}  // namespace crengine_shim
