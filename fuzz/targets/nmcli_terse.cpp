// nmcli's terse output as the Wi-Fi pages read it: escaped fields and the
// network list of "IN-USE,SSID,SIGNAL,SECURITY" lines.
#include "fuzz.h"
#include "features/network/network.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace nw = velmar_launcher::features::network;
    (void)nw::split_terse(bytes);
    (void)nw::parse_network_list(bytes);
}
