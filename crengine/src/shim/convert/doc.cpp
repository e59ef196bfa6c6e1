// Word 97 documents (DOC), read with libwv into one XHTML chapter: the
// document's paragraphs as paragraphs, its line breaks as breaks, field
// codes left out (their results kept). Made into an EPUB in memory like
// the other converted formats.
//
// libwv trusts the document's own offsets and reads far out of bounds on a
// damaged file, so it never runs in the reader: the helper program
// crengine-doc (doc_helper.cpp) reads the document with it and writes the
// paragraphs to its standard output, started through the device layer's
// child runner with a time limit and a bound on its output (and a memory
// limit it sets itself). A helper that fails, crashes or runs over its
// time is a clear open error.
#include <iconv.h>
#include <sys/stat.h>
#include <wv.h>

#include <chrono>
#include <cstring>
#include <string>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "book.h"
#include "xml.h"

namespace crengine_shim {

namespace {

struct DocText {
    std::string body;
    bool in_para = false;
    int field_depth = 0;     // inside field codes (before their results)
    std::vector<bool> field_result;
    std::string codepage;
    iconv_t cd = iconv_t(-1);
    ~DocText()
    {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }
};


// An 8-bit character of the document's code page, as Unicode.
std::uint32_t from_codepage(DocText& t, U16 c, U16 lid)
{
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

void put_char(DocText& t, std::uint32_t c)
{
    if (t.field_depth > 0 && !t.field_result.back()) return;  // a field's code
    if (!t.in_para) {
        t.body += "<p>";
        t.in_para = true;
    }
    switch (c) {
    case '<': t.body += "&lt;"; return;
    case '>': t.body += "&gt;"; return;
    case '&': t.body += "&amp;"; return;
    default: break;
    }
    orvell_platform::text::append_utf8(t.body, c);
}

int char_proc(wvParseStruct* ps, U16 c, U8 chartype, U16 lid)
{
    auto& t = *static_cast<DocText*>(ps->userData);
    std::uint32_t u = chartype ? from_codepage(t, c, lid) : c;
    switch (u) {
    case 0x13:  // field begins: its code first
        ++t.field_depth;
        t.field_result.push_back(false);
        return 0;
    case 0x14:  // field separator: its result follows
        if (t.field_depth > 0) t.field_result.back() = true;
        return 0;
    case 0x15:
        if (t.field_depth > 0) {
            --t.field_depth;
            t.field_result.pop_back();
        }
        return 0;
    case 0x0B: put_char(t, ' '); if (t.in_para) t.body += "<br/>"; return 0;
    case 0x07: case 0x09: put_char(t, ' '); return 0;
    case 0x1E: put_char(t, '-'); return 0;
    case 0x1F: put_char(t, 0xAD); return 0;
    case 0xA0: put_char(t, 0xA0); return 0;
    default: break;
    }
    if (u < 0x20) return 0;  // paragraph and section marks, pictures
    put_char(t, u);
    return 0;
}

int special_proc(wvParseStruct*, U16, CHP*) { return 0; }

int element_proc(wvParseStruct* ps, wvTag tag, void*, int)
{
    auto& t = *static_cast<DocText*>(ps->userData);
    if (tag == PARAEND && t.in_para) {
        t.body += "</p>\n";
        t.in_para = false;
    }
    return 0;
}

}  // namespace

bool doc_paragraphs(const std::string& path, std::string& body, std::string& error)
{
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
    if (text.in_para) text.body += "</p>\n";
    body = std::move(text.body);
    return true;
}

namespace {

std::string& doc_helper_override()
{
    static std::string path;
    return path;
}

std::chrono::milliseconds& doc_time_limit()
{
    static std::chrono::milliseconds limit{30000};
    return limit;
}

// The helper installed beside the reader's other programs, else the one of
// the build tree this engine was built in.
std::string doc_helper()
{
    if (!doc_helper_override().empty()) return doc_helper_override();
    struct stat st;
    if (::stat(CRENGINE_DOC_HELPER_INSTALLED, &st) == 0) return CRENGINE_DOC_HELPER_INSTALLED;
    return CRENGINE_DOC_HELPER_BUILT;
}

}  // namespace

void set_doc_helper(const std::string& path, std::chrono::milliseconds time_limit)
{
    doc_helper_override() = path;
    doc_time_limit() = time_limit;
}

bool load_doc(const std::string& path, Book& book, std::string& error)
{
    orvell_platform_linux::child::Command plan;
    plan.argv = {doc_helper(), path};
    plan.time_limit = doc_time_limit();
    plan.output_limit = std::size_t(kDocTextLimit) + 1;
    plan.err = orvell_platform_linux::child::Stream::Capture;
    auto ran = orvell_platform_linux::child::run(plan);
    if (!ran) {
        error = "the Word document reader could not start (" + ran.error().text() + ")";
        return false;
    }
    if (!ran->succeeded()) {
        // The helper's own sentence is its last line; libwv may have
        // written warnings before it.
        std::string said = ran->err;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
        if (const auto nl = said.rfind('\n'); nl != std::string::npos) said.erase(0, nl + 1);
        if (ran->status > 0 && !said.empty()) error = said;
        else error = "the Word document reader stopped on this document (" + ran->describe() + ")";
        return false;
    }
    if (ran->out_truncated) {
        error = "the Word document's text is larger than the " + std::to_string(kDocTextLimit >> 20) + " MB read";
        return false;
    }
    const std::string& body = ran->out;
    auto slash = path.rfind('/');
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
                    xml::escape(book.title) + "</title></head><body>\n" + body + "</body></html>\n";
    book.entries.push_back({"document.xhtml", std::move(x)});
    make_converted_epub(book, {"document.xhtml"});
    return true;
}

}  // namespace crengine_shim
