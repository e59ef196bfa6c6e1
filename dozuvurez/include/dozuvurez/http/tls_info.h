// What a TLS connection tells about its peer, kept with each answer (client
// side) or request (server side).
#pragma once

#include <string>
#include <vector>

namespace dozuvurez::http {

struct TlsInfo {
    // The certificates the peer presented, its own first (DER bytes).
    std::vector<std::string> peer_certificates;
};

}  // namespace dozuvurez::http
