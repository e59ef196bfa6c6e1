/* orvell-koreader: the eight C functions through which KOReader draws on a
 * supervised reMarkable's panel and hears the session's lifecycle signals.
 *
 * KOReader loads the library with LuaJIT's ffi (ffi.cdef of these
 * prototypes, ffi.load). Every call comes from the thread that called
 * orvell_ko_init: the display lives in a per-thread slot, and any other
 * thread finds that slot parked. A failure returns -1 (or 0 from the two
 * size functions) after one line "orvell-koreader: <sentence>" on standard
 * error; nothing unwinds out of these functions.
 *
 *   orvell_ko_init()      binds the process to its supervisor (it dies
 *                         with its parent), installs the handlers for
 *                         SIGUSR1, SIGUSR2 and SIGTERM, opens the display
 *   orvell_ko_width(), orvell_ko_height()
 *                         the logical panel size; 0 while parked
 *   orvell_ko_update(pixels, length, x, y, w, h, flag)
 *                         pixels: the whole RGB565 frame in logical row
 *                         order, length its pixel count (panel width x
 *                         height); flag != 0 shows the whole frame with a
 *                         full update, flag == 0 only the rectangle (x, y,
 *                         w, h) with a partial one. The update's marker.
 *   orvell_ko_wait(marker)
 *                         returns once that update is on the glass;
 *                         marker 0 returns at once
 *   orvell_ko_signals()   the signals seen since the last call (1 SIGUSR1,
 *                         2 SIGUSR2, 4 SIGTERM), cleared in the same step
 *   orvell_ko_close()     gives the panel up (before sleep, before exit)
 *   orvell_ko_resume()    takes it again
 */
#ifndef ORVELL_KOREADER_H
#define ORVELL_KOREADER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORVELL_KOREADER_BUILD)
#define ORVELL_KO_API __attribute__((visibility("default")))
#else
#define ORVELL_KO_API
#endif

enum {
    ORVELL_KO_SIGUSR1 = 1,
    ORVELL_KO_SIGUSR2 = 2,
    ORVELL_KO_SIGTERM = 4,
};

ORVELL_KO_API int32_t orvell_ko_init(void);
ORVELL_KO_API int32_t orvell_ko_width(void);
ORVELL_KO_API int32_t orvell_ko_height(void);
ORVELL_KO_API int32_t orvell_ko_update(const uint16_t* pixels, uint32_t length, uint32_t x, uint32_t y, uint32_t w,
                                       uint32_t h, int32_t flag);
ORVELL_KO_API int32_t orvell_ko_wait(uint32_t marker);
ORVELL_KO_API uint32_t orvell_ko_signals(void);
ORVELL_KO_API int32_t orvell_ko_resume(void);
ORVELL_KO_API void orvell_ko_close(void);

#ifdef __cplusplus
}
#endif

#endif
