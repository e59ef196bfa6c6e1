// The sync helper's answer as the sync page reads it: the status and body
// lines, the server's message and the helper's own line.
#include "fuzz.h"
#include "features/sync/sync.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace sy = velmar_launcher::features::sync;
    const std::string text(bytes);
    for (bool login : {true, false}) {
        bool accepted = false;
        (void)sy::answer_text(sy::RunAnswer(velmar_launcher::machinery::HelperOutput{text, text, false}), login,
                              &accepted);
    }
    (void)sy::answer_text(sy::RunAnswer(text), true, nullptr);
}
