// What the progress-sync helper prints back: the answer (status and body),
// the pulled position in it, and the server's own message.
#include "fuzz.h"
#include "orvell_records/kosync.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace kosync = orvell_records::kosync;
    const kosync::Answer answer = kosync::parse_answer(bytes);
    if (auto progress = kosync::parse_progress(answer.body)) {
        (void)kosync::judge(*progress, "/body/DocFragment[2]/body/p[1]/text().0", 0.25, 1765920000, "0123456789abcdef",
                            "");
        (void)kosync::push_body(*progress);
    }
    (void)kosync::parse_progress(bytes);
    (void)kosync::server_message(bytes);
    (void)kosync::server_message(answer.body);
}
