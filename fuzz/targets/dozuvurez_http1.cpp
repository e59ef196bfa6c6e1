// DozuvUrez's HTTP/1.1 request path: what a peer sends on a plain
// connection (request lines, heads, bodies with a length or in chunks with
// their extensions and trailers, requests one after another) through the
// server's parser and read buffer, with each request's route run to its
// answer or to the point where it waits for the app.
#include "dozuvurez_server.h"
#include "fuzz.h"
#include "http/server/http1.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    DozuvurezServer server;
    (void)dozuvurez::http::server::http1::exchange(server.io, bytes, server.state, server.client);
}
