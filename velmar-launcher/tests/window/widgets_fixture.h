// What the tests of the session's shared widgets share: a scene of QML that
// imports the session's module, dark mode for one test, cover pictures with
// a pattern a test can recognise, and models of Home cover records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QStandardItemModel>
#include <QVariant>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"

namespace velmar_launcher::widgets_test {

using velmar_ui::toolkit::harness::Scene;

inline constexpr std::uint16_t kWhite = 0xFFFF;
inline constexpr std::uint16_t kBlack = 0x0000;

// The scene of `body` (QML after the imports), `width` x `height`.
std::unique_ptr<Scene> load(const std::string& body, int width, int height);
// One component of the session's module with its initial properties.
std::unique_ptr<Scene> load_type(const std::string& type, int width, int height, const QVariantMap& initial = {});

// The window's Theme.dark_mode for the life of the object.
class DarkMode {
public:
    DarkMode();
    ~DarkMode();
    DarkMode(const DarkMode&) = delete;
    DarkMode& operator=(const DarkMode&) = delete;
};
void set_dark_mode(bool dark);

// A cover picture width x height: four light grey bands across (0x90 to
// 0xD8), a black cross corner to corner (1/16 of the width thick, at least 2), so both a stretched and a fitted copy can be told apart.
QImage cover_picture(int width, int height);

// A Home cover record as the window's models and card properties carry it.
struct Record {
    QImage cover;
    bool has_cover = true;
    QString line_one;
    QString line_two;
    double cover_width = 256;
};
QVariantMap record_map(const Record& r);
// A list model of records as the window's book rows carry them (roles
// cover, has_cover, title, subtitle, cover_width), owned by the caller.
std::unique_ptr<QStandardItemModel> record_model(const std::vector<Record>& rows);

// Dark pixels (grey below 128) of the last render inside the box.
int dark_pixels(const Scene& s, int x, int y, int width, int height);

// A part of the scene's item `within`, found by its object name, in scene
// coordinates (empty when either is missing); and whether it is there.
QRectF part_of(const Scene& s, const std::string& within, const char* name);
bool has_part(const Scene& s, const std::string& within, const char* name);

// The panel's 16-bit pixels hold a colour to within a few steps.
::testing::AssertionResult near(const QColor& got, const char* hex);

}  // namespace velmar_launcher::widgets_test
