// An rclone.conf dropped on the card, and the cloud folder's settings. The
// private copy made from a configuration must read back as itself: rclone
// is run with it, and what rclone reads is what was checked.
#include <cstdlib>

#include "fuzz.h"
#include "features/cloud/cloud_folder.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace cloud = velmar_launcher::cloud;
    const cloud::ParsedConf conf = cloud::parse_conf(bytes);
    const cloud::ParsedConf again = cloud::parse_conf(conf.kept_text);
    if (again.kept_text != conf.kept_text || again.accounts != conf.accounts || again.unreadable ||
        again.refused_key != conf.refused_key)
        std::abort();
    (void)cloud::parse_settings(bytes);
}
