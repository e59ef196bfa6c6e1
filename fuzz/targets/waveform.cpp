// A waveform file of the reMarkable 2's timing controller.
#include <vector>

#include "fuzz.h"
#include "swtcon/wbf.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)swtcon::Wbf::check(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
