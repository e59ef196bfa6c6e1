// Frames of the display-owner protocol, as requests and as replies.
#include <span>

#include "fuzz.h"
#include "velmar_ui/panel/display.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const std::span<const std::uint8_t> frame(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    (void)velmar_ui::display::Request::decode(frame);
    (void)velmar_ui::display::Reply::decode(frame);
}
