// The orientation file something outside the session writes, as the
// orientation watch reads it.
#include "fuzz.h"
#include "modules/orientation.h"
#include "velmar_ui/services/orient.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace o = velmar_launcher::modules::orientation;
    if (auto n = velmar_ui::orient::parse(bytes)) {
        (void)o::rotation_of(*n, true);
        (void)o::rotation_of(*n, false);
    }
    auto watch = o::OrientationWatch::open_at(orvell_fuzz::as_file(bytes, ""), true, true);
    (void)watch.poll(true);
    (void)watch.poll(false);
}
