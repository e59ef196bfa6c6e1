// The vendor panel bridge's command lines, as it receives them on
// descriptor 0: the first byte sets how many bytes each receive brings
// (1 to 128), the rest is what the session sent.
#include "fuzz.h"
#include "protocol.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)panel_bridge::parse_command(bytes);
    if (bytes.empty()) return;
    const std::size_t chunk = static_cast<unsigned char>(bytes[0]) % panel_bridge::kMaxLineBytes + 1;
    bytes.remove_prefix(1);
    panel_bridge::LineBuffer lines;
    while (!bytes.empty()) {
        const auto step = lines.push(bytes.substr(0, chunk));
        if (step.step == panel_bridge::LineBuffer::Step::Fault) return;
        bytes.remove_prefix(std::min(chunk, bytes.size()));
    }
}
