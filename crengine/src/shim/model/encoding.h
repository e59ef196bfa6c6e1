// The encoding of a text that does not declare one (a plain-text book, a
// FictionBook or HTML page whose declaration is missing or does not fit its
// bytes, a PalmDOC book's records): its byte-order mark (UTF-8, UTF-16 or
// UTF-32, either order), else UTF-16 when its zero bytes fall as UTF-16's,
// else UTF-8 when its bytes are UTF-8, else the code page uchardet finds in
// them (cp1251, KOI8-R, cp1252, Shift-JIS, EUC-JP, GB18030, Big5, EUC-KR,
// ISO-8859-2, ...), read with ICU's converters. Owners' texts
// come in the code page of the system they were typed on; shown as UTF-8
// they were U+FFFD from end to end.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace crengine_shim::encoding {

struct Encoding {
    // iconv's name of it ("UTF-8", "UTF-16LE", "WINDOWS-1251", "CP932").
    std::string name = "UTF-8";
    // Bytes of byte-order mark before the text.
    std::size_t mark = 0;
    // How it was found: "its byte-order mark", "its zero bytes are
    // UTF-16's", "its bytes are UTF-8", "detected", or "guessed" (uchardet
    // named nothing iconv reads).
    std::string how = "its bytes are UTF-8";

    bool utf8() const { return name == "UTF-8"; }
};

// How many of a text's first bytes are read to tell its encoding.
inline constexpr std::size_t kHeadBytes = 1 << 20;

// UTF-16 with no byte-order mark, little- or big-endian, told by where the
// zero bytes of its white space fall (a text in any other encoding holds
// none), or none. Asked before UTF-8 and the code-page detector: UTF-16's
// Cyrillic and much of its CJK are bytes below 0x80, which read as UTF-8.
std::optional<Encoding> unmarked_utf16(std::string_view head);

// The encoding of a text from its first bytes (head; whole: head is all of
// it, so a UTF-8 sequence cut at its end is no longer UTF-8).
Encoding detect(std::string_view head, bool whole);

// Whether bytes are UTF-8 (a sequence cut off at the end is, unless whole).
bool valid_utf8(std::string_view bytes, bool whole);

// The UTF-8 sequences beyond ASCII of bytes: the well-formed ones, and the
// broken ones (a stray byte, a cut sequence).
struct Utf8Counts {
    std::size_t sequences = 0, broken = 0;
};
Utf8Counts utf8_counts(std::string_view bytes);

// bytes, in the encoding iconv names from, as UTF-8; a sequence the
// encoding does not have, or one cut off at the end, becomes U+FFFD and
// the text goes on after it. False (out untouched) when iconv does not know
// the name.
// unread, when given, counts those sequences.
bool to_utf8(std::string_view bytes, const std::string& from, std::string& out, std::size_t* unread = nullptr);

// A text's bytes as UTF-8 a piece at a time, as they are read: the start
// of a sequence cut at the end of one piece is read with the next piece,
// and a stateful encoding's shift state carries on from piece to piece, so
// the pieces give the text the whole would. A sequence the encoding does
// not have becomes U+FFFD, as in to_utf8.
// Read with ICU's converter where ICU has the code page, else with iconv.
class Decoder {
public:
    // from: iconv's name of the encoding.
    explicit Decoder(const std::string& from);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Whether the encoding is one this reads (else feed gives nothing).
    bool ok() const;
    // Appends the piece's text to out.
    void feed(std::string_view piece, std::string& out);
    // How many bytes at the end of the pieces fed so far are the start of
    // a sequence not ended yet (kept for the next piece).
    std::size_t held() const;
    // The end of the text: a sequence left cut becomes U+FFFD.
    void finish(std::string& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A text's bytes (mark included) as UTF-8 by enc.
std::string decoded(std::string_view bytes, const Encoding& enc);

// What the readers of declared and recorded encodings (markup, RTF, MOBI
// records) share with the detection.

// The encoding a byte-order mark at the start of bytes names (its length
// in mark), or none.
std::optional<Encoding> by_mark(std::string_view bytes);

// An encoding's name as iconv should read it: the Windows code pages are
// what the owners' files are really in where a detector or a declaration
// names the ISO or JIS standard they extend (cp1252's punctuation in 0x80
// to 0x9F, cp932's and cp949's extra characters). Upper case.
std::string reading_of(std::string name);

// Whether iconv reads the encoding it names.
bool iconv_reads(const std::string& name);

// s with its ASCII letters in upper case.
std::string upper(std::string_view s);

// The ISO-2022 encoding (Japanese, Chinese, Korean) of a head that is
// valid UTF-8, or "": those texts are seven-bit, so they read as UTF-8.
std::string seven_bit_code(std::string_view head);

// UTF-8 text back in the bytes MuPDF read as cp1252 or Latin-1: its cp1252
// characters, and U+0080 to U+009F (Latin-1's reading of the bytes cp1252
// gives its punctuation) as those bytes; any other as "?".
std::string as_cp1252(std::string_view utf8);

// The log line saying which encoding a text was read in:
// "crengine: {what} is read as {name} ({how})."
void log_taken(std::string_view what, const Encoding& enc);

}  // namespace crengine_shim::encoding
