#include "dozuvurez/util/net.h"

namespace dozuvurez::util {

std::string address_text(const boost::asio::ip::address& a) {
    if (a.is_v4()) return a.to_v4().to_string();
    boost::asio::ip::address_v6 v6(a.to_v6().to_bytes());
    return v6.to_string();
}

std::string socket_address_text(const boost::asio::ip::address& a, std::uint16_t port) {
    if (a.is_v4()) return a.to_v4().to_string() + ":" + std::to_string(port);
    std::string out = "[" + address_text(a);
    if (a.to_v6().scope_id() != 0) out += "%" + std::to_string(a.to_v6().scope_id());
    return out + "]:" + std::to_string(port);
}

}  // namespace dozuvurez::util
