// What calibre sends the wireless-device daemon: frames taken off the
// receive buffer one after another, each message's arguments read and
// written back as the daemon does, and the answer to the discovery
// broadcast.
#include "fuzz.h"
#include "proto.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace proto = velmar_ravidura::proto;
    std::string buffer(bytes);
    for (;;) {
        auto taken = proto::take_message(buffer);
        auto* m = std::get_if<velmar_ravidura::CalibreMessage>(&taken);
        if (!m) break;
        (void)proto::dump(m->arguments);
        for (const char* key : {"lpath", "length", "thisBook", "totalBooks", "priKey", "count", "ejecting"}) {
            (void)proto::text_arg(m->arguments, key);
            (void)proto::int_arg(m->arguments, key);
            (void)proto::unsigned_arg(m->arguments, key);
            (void)proto::bool_arg(m->arguments, key);
        }
    }
    (void)proto::parse_discovery_reply(bytes);
}
