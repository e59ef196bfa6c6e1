// What the DozuvUrez app reads from outside: its identity file on the card
// (PEM blocks, the key and certificate in them) and the file names peers
// offer (the name rule, and the request's summary and placement names).
#include <filesystem>

#include "fuzz.h"
#include "game/identity.h"
#include "game/name_rule.h"
#include "game/pem.h"
#include "game/summary.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    std::string text(bytes);
    (void)velmar_dozuvurez::pem::parse(text);
    (void)velmar_dozuvurez::identity_from_text(text, "Orvell", 53317);
    (void)velmar_dozuvurez::is_ordinary_file_name(bytes);
    (void)velmar_dozuvurez::shorten_name(bytes);
    dozuvurez::model::IdMap<dozuvurez::model::FileDto> files;
    files["f"] = dozuvurez::model::FileDto{"f", text, bytes.size(), "x", {}, {}, {}};
    (void)velmar_dozuvurez::request_summary(files, bytes.size());
    std::filesystem::path p(text);
    (void)p.stem();
    (void)p.extension();
}
