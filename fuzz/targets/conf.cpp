// The key=value readers: configuration files and the progress-sync account.
#include "fuzz.h"
#include "velmar_ui/services/conf.h"
#include "orvell_records/kosync.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)velmar_ui::conf::Conf::parse(bytes);
    (void)orvell_formats::conf::pairs(bytes);
    (void)velmar_ui::conf::clock_prefs(bytes);
    (void)orvell_records::kosync::Account::parse(bytes);
}
