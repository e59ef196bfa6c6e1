// DozuvUrez's HTTP/2 request path: what a peer sends after the connection
// preface (its frames) goes through nghttp2's session on a plain
// connection, with each request's route run to its answer or to the point
// where it waits for the app.
#include "dozuvurez_server.h"
#include "fuzz.h"
#include "http/server/http2.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    static const std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
    DozuvurezServer server;
    std::string input(kPreface);
    input.append(bytes);
    (void)dozuvurez::http::server::http2::exchange(server.io, input, server.state, server.client);
}
