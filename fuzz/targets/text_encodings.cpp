// The engine's reading of a text's encoding and its decoding, on bytes as
// books hold them: the encoding told (a mark, UTF-16's zero bytes, UTF-8,
// the code page detected) and the text read in it; a FictionBook's or HTML
// page's declaration weighed against its bytes; an RTF document's code
// page; a MOBI book's text records read again in their code page. A text
// decoded a piece at a time, as a plain text's parts are, must be the text
// decoded whole.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "encoding.h"
#include "fuzz.h"
#include "markup_encoding.h"
#include "mobi_text_encoding.h"
#include "rtf_code_page.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace enc = crengine_shim::encoding;
    const enc::Encoding taken = enc::detect(bytes.substr(0, enc::kHeadBytes), bytes.size() <= enc::kHeadBytes);
    const std::string whole = enc::decoded(bytes, taken);
    if (!taken.utf8()) {
        enc::Decoder decoder(taken.name);
        if (decoder.ok()) {
            // Pieces of an odd length, so that characters are cut.
            std::string pieces;
            const std::string_view text = bytes.substr(std::min(taken.mark, bytes.size()));
            for (std::size_t at = 0; at < text.size(); at += 7) decoder.feed(text.substr(at, 7), pieces);
            decoder.finish(pieces);
            if (pieces != whole) std::abort();
        }
    }
    std::string markup(bytes);
    enc::Encoding markup_taken;
    if (enc::recode_markup(markup, "fuzz", false, &markup_taken)) {
        std::string more(bytes);
        enc::recode_markup_as(more, markup_taken);
    }
    (void)enc::rtf_code_page(bytes, "fuzz");
    for (const bool palmdoc : {false, true}) {
        const enc::RecordText records = enc::record_text(bytes, false, palmdoc, "fuzz");
        (void)records.reread(std::string(bytes.substr(0, 4096)));
    }
}
