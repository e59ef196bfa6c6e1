// The engine's reading of a text's encoding and its decoding, on bytes as
// books hold them: the encoding told (a mark, UTF-16's zero bytes, UTF-8,
// the code page detected) and the text read in it; a FictionBook's or HTML
// page's declaration weighed against its bytes; an RTF document's code
// page; a MOBI book's text records read again in their code page.
#include <string>

#include "encoding.h"
#include "fuzz.h"
#include "markup_encoding.h"
#include "mobi_text_encoding.h"
#include "rtf_code_page.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace enc = crengine_shim::encoding;
    const enc::Encoding taken = enc::detect(bytes.substr(0, enc::kHeadBytes), bytes.size() <= enc::kHeadBytes);
    (void)enc::decoded(bytes, taken);
    std::string markup(bytes);
    (void)enc::recode_markup(markup, "fuzz", false);
    (void)enc::rtf_code_page(bytes, "fuzz");
    for (const bool palmdoc : {false, true}) {
        const enc::RecordText records = enc::record_text(bytes, false, palmdoc, "fuzz");
        (void)records.reread(std::string(bytes.substr(0, 4096)));
    }
}
