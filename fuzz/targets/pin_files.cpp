// The PIN lock's two files on the card: the settings file (its salt and
// hash) and the lock-out file that keeps the wrong entries across restarts.
#include "fuzz.h"
#include "features/lock/pin.h"
#include "orvell_records/pinlock.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const auto path = orvell_fuzz::as_file(bytes, ".conf");
    if (auto settings = velmar_launcher::features::lock::load_settings(path))
        (void)velmar_launcher::features::lock::enabled(*settings);
    auto gate = orvell_records::pinlock::PinGate::load(path, 100, 1'700'000'000);
    gate.file.reset();  // nothing written back into the input
    (void)gate.locked_for(100);
    (void)gate.retry_text(100, false);
}
