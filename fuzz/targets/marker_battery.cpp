// A marker battery's "capacity" file as the marker notice reads it: the
// kernel's text whole, and trimmed as the notice hands it on.
#include "fuzz.h"
#include "modules/pen_notice.h"
#include "orvell_platform/text.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace pn = velmar_launcher::modules::pen_notice;
    (void)pn::parse_capacity(bytes);
    (void)pn::parse_capacity(orvell_platform::text::trim(bytes));
}
