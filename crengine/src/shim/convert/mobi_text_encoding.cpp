#include "mobi_text_encoding.h"

namespace crengine_shim::encoding {

std::string RecordText::reread(std::string text) const {
    if (!again) return text;
    const std::string bytes = utf8 ? as_cp1252(text) : text;
    return enc.utf8() ? bytes : decoded(bytes, enc);
}

RecordText record_text(std::string_view mupdf_text, bool says_utf8, bool palmdoc, std::string_view what) {
    RecordText out;
    out.utf8 = valid_utf8(mupdf_text, true);
    if (says_utf8 && !palmdoc) return out;
    const std::string_view head = mupdf_text.substr(0, kHeadBytes);
    const std::string bytes = out.utf8 ? as_cp1252(head) : std::string(head);
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return out;
    // MuPDF reads a PalmDOC book's bytes as Latin-1 (cp1252's punctuation
    // lost as controls), so its text is read again even in cp1252.
    Encoding enc = detect(bytes, mupdf_text.size() <= kHeadBytes);
    bool header_holds = enc.how == "guessed" || enc.name == "WINDOWS-1252";
    if (!palmdoc && !header_holds) {
        // Latin code pages are the header's cp1252 misread by the detector
        // more often than they are another Latin code page.
        static constexpr std::string_view kLatin[] = {
            "ISO-8859-15",  "WINDOWS-1250", "ISO-8859-2", "WINDOWS-1257", "ISO-8859-4", "ISO-8859-13",
            "WINDOWS-1254", "ISO-8859-9",   "ISO-8859-3", "ISO-8859-16",  "IBM852",     "MAC-CENTRALEUROPE"};
        for (std::string_view l : kLatin) header_holds = header_holds || enc.name == l;
    }
    if (header_holds) {
        enc.name = "WINDOWS-1252";
        if (!palmdoc) enc.how = "its header";
    } else if (!palmdoc) {
        enc.how += "; its header says cp1252";
    }
    out.enc = enc;
    out.again = true;
    log_taken(what, enc);
    return out;
}
}  // namespace crengine_shim::encoding
