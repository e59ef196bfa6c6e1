// The reader window's callbacks, wired to the action queue: one handler per
// callback, registered once, right after the window is built and before the
// event loop starts. Each handler appends one action with its arguments
// converted (conversions below) and does nothing else; the three that report
// a finger going down or up also take when the finger did it, so that the
// loop can tell how long a finger stayed down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QString>

#include "reading/action_queue.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

// When the touch a callback reports happened: the stamp of the pointer event
// being delivered (Host::input_time), not when the handler ran, so a hold is
// as long as the finger made it however late the loop handles it.
using TouchTime = std::function<Instant()>;

// Registers the 73 handlers on `window`, each holding one more share of
// `queue`. Cannot fail.
void wire(const readerui::ReaderWindow& window, const ActionQueue::Share& queue, const TouchTime& touch_time);

// A position or slider value as a whole pixel: the fraction is dropped;
// NaN and anything at or below 0 give 0; 2^32 and above give the largest
// value.
std::uint32_t whole_pixels(float value) noexcept;
// An index or page: a negative value gives 0.
std::uint32_t index_of(std::int32_t value) noexcept;
// The callback's text, copied byte for byte as UTF-8.
std::string owned_text(const QString& text);

}  // namespace velmar_reader::app
