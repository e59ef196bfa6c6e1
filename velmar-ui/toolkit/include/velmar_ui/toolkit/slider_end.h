// What an end button of a Slider shows (`SliderEnd.Dim` in QML), one byte.
//
// The names are the light panels' (none, dim, bright, cool, warm); the
// reader's screens name the same four glyphs by their look (SunFirst,
// SunSecond, Moon, MoonFilled), kept as second names of the same values.
#pragma once

#include <cstdint>

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmar_ui::toolkit::slider_end {
Q_NAMESPACE
QML_NAMED_ELEMENT(SliderEnd)
enum Value : std::uint8_t {
    None = 0,    // nothing: the end is not a button
    Dim = 1,     // the small outlined sun with its rays
    Bright = 2,  // the large filled sun with its rays
    Cool = 3,    // the outlined moon
    Warm = 4,    // the filled moon
    SunFirst = Dim,
    SunSecond = Bright,
    Moon = Cool,
    MoonFilled = Warm,
};
Q_ENUM_NS(Value)
}  // namespace velmar_ui::toolkit::slider_end

namespace velmar_ui::toolkit {
using SliderEnd = slider_end::Value;
}
