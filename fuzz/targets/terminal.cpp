// What a shell writes to the session's terminal: through the terminal's
// guard into the screen model, as Term::pump feeds it (a bounded share a
// call, the rest on the next), then the screen read. A model that never
// returns (a repeat it cannot carry out) is a hang finding.
#include <vterm.h>

#include <cstdint>
#include <string>

#include "fuzz.h"
#include "velmar_ui/services/term_guard.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    constexpr int kRows = 21, kCols = 75;
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    velmar_ui::term::Guard guard(kRows, kCols);
    while (!bytes.empty()) {
        std::uint64_t budget = 64 * guard.screen_cost();
        std::string safe;
        bytes.remove_prefix(guard.pass(bytes, safe, budget));
        vterm_input_write(vt, safe.data(), safe.size());
    }
    VTermScreenCell cell{};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
    vterm_free(vt);
}
