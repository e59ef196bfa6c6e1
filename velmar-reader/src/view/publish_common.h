// Small helpers the two halves of a publish share.
#pragma once

#include <cstdint>
#include <string_view>

#include <QString>

#include "velmar_ui/services/bands.h"
#include "orvell_records/speed.h"
#include "view/view.h"

namespace velmar_reader::view {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline float px(std::uint64_t n) { return static_cast<float>(n); }
// a - b, stopping at 0.
inline std::uint32_t sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// The position the bands, the slider and the statistics show (a dragged
// slider's page in place of the book's) and the speed record they use (this
// book's once it holds a page and half a minute, else every book's).
struct Band {
    velmar_ui::bands::Where where;
    orvell_records::speed::Speed speed;
};
Band band_place(const View& view);

namespace publish_detail {
inline bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }
}  // namespace publish_detail

}  // namespace velmar_reader::view
