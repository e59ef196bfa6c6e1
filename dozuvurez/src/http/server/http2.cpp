#include "http2.h"

#include "dozuvurez/util/log.h"

namespace dozuvurez::http::server::http2 {

rt::Task<void> serve(boost::beast::tcp_stream&, std::string, const AppState&, const RequestClientInfo&) {
    log::warn("dozuvurez::http::server", "Failed to serve connection: {}", "HTTP/2 is not served yet");
    co_return;
}

rt::Task<void> serve(boost::beast::ssl_stream<boost::beast::tcp_stream>&, std::string, const AppState&,
                     const RequestClientInfo&) {
    log::warn("dozuvurez::http::server", "Failed to serve connection: {}", "HTTP/2 is not served yet");
    co_return;
}

}  // namespace dozuvurez::http::server::http2
