// Power-request datagrams as the session's power socket takes them: a text
// is a request only in its one exact form.
#include <cstdlib>
#include <string>

#include "fuzz.h"
#include "machinery/request_socket.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace pr = velmar_launcher::machinery;
    const auto r = pr::parse_request(bytes);
    if (!r) return;
    // The one text of this request.
    std::string text = r->kind == pr::Pending::PowerOff ? "off" : r->power_off_after ? "sleep-off" : "sleep";
    if (r->seconds) text += " " + std::to_string(*r->seconds);
    if (text != bytes || (r->seconds && (*r->seconds < 1 || *r->seconds > pr::kLongestWake))) std::abort();
}
