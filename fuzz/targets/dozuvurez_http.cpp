// The parts of DozuvUrez's HTTP handling that are ours: the query of a
// request (form decoding), the host names of scoped IPv6 peers, and the
// text of a peer's error answer in its character set.
#include "dozuvurez/http/client/client.h"
#include "fuzz.h"
#include "http/server/internal.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)dozuvurez::http::server::parse_query(bytes);
    (void)dozuvurez::http::client::parse_scoped_host(bytes);
    (void)dozuvurez::http::client::parse_scoped_ipv6(bytes);
    auto nl = bytes.find('\n');
    if (nl != std::string_view::npos)
        (void)dozuvurez::http::client::decode_text(bytes.substr(nl + 1), bytes.substr(0, nl));
}
