// The boot chooser's question picture (chooser.pgm): checked against the
// reMarkable 2's panel and against a small panel the seeds fit.
#include "asset.h"
#include "fuzz.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)boot_chooser::decode_asset(bytes, "chooser.pgm", 1404, 1872);
    (void)boot_chooser::decode_asset(bytes, "chooser.pgm", 8, 4);
}
