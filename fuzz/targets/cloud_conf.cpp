// The rclone.conf a user drops in the Books folder, the cloud folder's
// settings file, and rclone's listing of an account's folder, as the cloud
// page imports and reads them.
#include "fuzz.h"
#include "features/cloud/cloud_folder.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace cl = velmar_launcher::cloud;
    const cl::ParsedConf conf = cl::parse_conf(bytes);
    for (const cl::Account& a : conf.accounts) (void)cl::valid_account_name(a.name);
    (void)cl::parse_settings(bytes);
    (void)cl::parse_listing(bytes);
}
