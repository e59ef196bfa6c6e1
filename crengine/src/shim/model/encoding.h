// The encoding of a text that does not declare one (a plain-text book, a
// FictionBook or HTML page whose declaration is missing or does not fit its
// bytes, a PalmDOC book's records): its byte-order mark (UTF-8, UTF-16 or
// UTF-32, either order), else UTF-8 when its bytes are UTF-8, else the code
// page uchardet finds in them (cp1251, KOI8-R, cp1252, Shift-JIS, EUC-JP,
// GB18030, Big5, EUC-KR, ISO-8859-2, ...), read with iconv. Owners' texts
// come in the code page of the system they were typed on; shown as UTF-8
// they were U+FFFD from end to end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace crengine_shim::encoding {

struct Encoding {
    // iconv's name of it ("UTF-8", "UTF-16LE", "WINDOWS-1251", "CP932").
    std::string name = "UTF-8";
    // Bytes of byte-order mark before the text.
    std::size_t mark = 0;
    // How it was found: "its byte-order mark", "its bytes are UTF-8",
    // "detected", or "guessed" (uchardet named nothing iconv reads).
    std::string how = "its bytes are UTF-8";

    bool utf8() const { return name == "UTF-8"; }
};

// How many of a text's first bytes are read to tell its encoding.
inline constexpr std::size_t kHeadBytes = 1 << 20;

// The encoding of a text from its first bytes (head; whole: head is all of
// it, so a UTF-8 sequence cut at its end is no longer UTF-8).
Encoding detect(std::string_view head, bool whole);

// Whether bytes are UTF-8 (a sequence cut off at the end is, unless whole).
bool valid_utf8(std::string_view bytes, bool whole);

// bytes, in the encoding iconv names from, as UTF-8; a sequence the
// encoding does not have, or one cut off at the end, becomes U+FFFD and
// the text goes on after it. False (out untouched) when iconv does not know
// the name.
bool to_utf8(std::string_view bytes, const std::string& from, std::string& out);

// A text's bytes as UTF-8 a piece at a time, as they are read: the start
// of a sequence cut at the end of one piece is read with the next piece,
// and a stateful encoding's shift state carries on from piece to piece, so
// the pieces give the text the whole would. A sequence the encoding does
// not have becomes U+FFFD, as in to_utf8.
class Decoder {
public:
    // from: iconv's name of the encoding.
    explicit Decoder(const std::string& from);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Whether iconv reads the encoding (else feed gives nothing).
    bool ok() const { return cd_ != nullptr; }
    // Appends the piece's text to out.
    void feed(std::string_view piece, std::string& out);
    // How many bytes at the end of the pieces fed so far are the start of
    // a sequence not ended yet (kept for the next piece).
    std::size_t held() const { return held_.size(); }
    // The end of the text: a sequence left cut becomes U+FFFD.
    void finish(std::string& out);

private:
    std::string from_;
    void* cd_ = nullptr;  // iconv_t
    std::string held_;
};

// A text's bytes (mark included) as UTF-8 by enc.
std::string decoded(std::string_view bytes, const Encoding& enc);

// A FictionBook's or HTML page's bytes (what names the file in the log)
// made UTF-8 that says so, when they are in another encoding: the one their
// byte-order mark names, else the one their XML declaration or meta
// charset names when their bytes are not UTF-8 (a declaration of another
// encoding over UTF-8 bytes is wrong), else the one detected when they
// name none or a wrong one. MuPDF reads a few code pages by their
// declaration and none without one. False (bytes untouched) when they are
// UTF-8 already.
// say: whether the log is told which encoding was taken (once a book);
// taken: where the encoding taken goes, when they were recoded.
bool recode_markup(std::string& bytes, std::string_view what, bool say = true, Encoding* taken = nullptr);

// More of the same document's bytes (taken by recode_markup from the rest
// of them) made UTF-8 that says so, without telling its encoding again.
void recode_markup_as(std::string& bytes, const Encoding& enc);

// The code page of an RTF document's 8-bit text ("\\'hh" and bytes above
// ASCII) when it names none (no "\\ansicpg"): the one detected, or
// empty when it names one, has no 8-bit text or is read as its default
// (cp1252) anyway.
std::string rtf_code_page(std::string_view rtf, std::string_view what);

// A MOBI or PalmDOC book's text as MuPDF gives it (its text records read
// in the encoding the MOBI header says, cp1252 when it says none, as a
// PalmDOC book never does), read again in the code page it really is in:
// the header's cp1252 holds unless the bytes are detected in a code page of
// another script (books made with the system's code page under the
// header's default); a PalmDOC book is in the one detected. reread(text)
// gives any of the book's text (a page, a label) in it.
struct RecordText {
    Encoding enc;        // the encoding taken
    bool again = false;  // whether MuPDF's reading is to be read again
    // Whether MuPDF gave the text as UTF-8 (its reading of the records), or
    // their bytes as they are.
    bool utf8 = true;

    std::string reread(std::string text) const;
};
RecordText record_text(std::string_view mupdf_text, bool says_utf8, bool palmdoc, std::string_view what);

// The log line saying which encoding a text was read in:
// "crengine: {what} is read as {name} ({how})."
void log_taken(std::string_view what, const Encoding& enc);

}  // namespace crengine_shim::encoding
