// The library's C surface: the only symbols it exports. Each call runs
// inside contained(), so no C++ exception reaches KOReader's frames.
#include "orvell_koreader.h"

#include "bridge.h"

namespace ko = orvell_koreader;

extern "C" {

int32_t orvell_ko_init(void) {
    return ko::contained<int32_t>(-1, [] { return ko::init(orvell_platform::current()); });
}

int32_t orvell_ko_width(void) {
    return ko::contained<int32_t>(0, [] { return ko::width(); });
}

int32_t orvell_ko_height(void) {
    return ko::contained<int32_t>(0, [] { return ko::height(); });
}

int32_t orvell_ko_update(const uint16_t* pixels, uint32_t length, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                         int32_t flag) {
    return ko::contained<int32_t>(-1, [&] { return ko::update(pixels, length, x, y, w, h, flag); });
}

int32_t orvell_ko_wait(uint32_t marker) {
    return ko::contained<int32_t>(-1, [&] { return ko::wait(marker); });
}

uint32_t orvell_ko_signals(void) { return ko::take_signals(); }

int32_t orvell_ko_resume(void) {
    return ko::contained<int32_t>(-1, [] { return ko::resume(orvell_platform::current()); });
}

void orvell_ko_close(void) { ko::close(); }

}  // extern "C"
