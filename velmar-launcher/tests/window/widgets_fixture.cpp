/*
 * Builds QML scenes and sample cover data for widget tests, and measures what was rendered. Scenes
 * come from QML text or a named type; a load that fails records a test failure and yields null.
 * The pictures go into records, which become either a property map or a list model, and the pixel,
 * part and colour checks then read the result. Dark mode is a shared toolkit switch, so it
 * outlasts a scene unless it is turned back.
 */
#include "widgets_fixture.h"

#include <cstdlib>

#include <QPainter>
#include <QQuickItem>

#include "velmar_ui/toolkit/host.h"
#include "velmar_ui/toolkit/look.h"

VELMAR_UI_QML_MODULE(Velmar_Session);

namespace velmar_launcher::widgets_test {

namespace {

// Numbered above Qt::UserRole to stay clear of Qt's built-in roles.
enum Role { CoverRole = Qt::UserRole + 1, HasCoverRole, TitleRole, SubtitleRole, CoverWidthRole };

}  // namespace

std::unique_ptr<Scene> load(const std::string& body, int width, int height) {
    auto s = Scene::from_text("import QtQuick\nimport Velmar.Ui\nimport Velmar.Session\n" + body, width, height);
    // EXPECT_TRUE does not stop the test, so the caller must still check for null before using the
    // scene.
    EXPECT_TRUE(s) << s.error().text();
    return s ? std::move(*s) : nullptr;
}

std::unique_ptr<Scene> load_type(const std::string& type, int width, int height, const QVariantMap& initial) {
    auto s = Scene::from_type("Velmar.Session", type, width, height, initial);
    EXPECT_TRUE(s) << s.error().text();
    return s ? std::move(*s) : nullptr;
}

// The window's Theme forwards to the toolkit's one switch.
void set_dark_mode(bool dark) { velmar_ui::toolkit::Look::shared()->set_dark_mode(dark); }

DarkMode::DarkMode() { set_dark_mode(true); }
// Sets light mode instead of restoring the earlier value, so when two objects nest, the inner one
// ends dark mode for both.
DarkMode::~DarkMode() { set_dark_mode(false); }

QImage cover_picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < height; ++y) {
        // Integer division picks the band: at height 100, row 25 gives band 1 (0xA8) and row 99
        // gives band 3 (0xD8).
        const int band = (y * 4 / std::max(height, 1)) % 4;
        p.setPen(QColor::fromRgb(0x90 + 0x18 * band, 0x90 + 0x18 * band, 0x90 + 0x18 * band));
        p.drawLine(0, y, width - 1, y);
    }
    p.setPen(QPen(Qt::black, std::max(2, width / 16)));
    p.drawLine(0, 0, width - 1, height - 1);
    p.drawLine(width - 1, 0, 0, height - 1);
    return image;
}

QVariantMap record_map(const Record& r) {
    return {{"cover", QVariant::fromValue(r.cover)},
            {"has_cover", r.has_cover},
            {"line_one", r.line_one},
            {"line_two", r.line_two},
            {"cover_width", r.cover_width}};
}

std::unique_ptr<QStandardItemModel> record_model(const std::vector<Record>& rows) {
    auto model = std::make_unique<QStandardItemModel>();
    // Delegates find the values by these names; the text lines are title and subtitle here but
    // line_one and line_two in record_map.
    model->setItemRoleNames({{CoverRole, "cover"},
                             {HasCoverRole, "has_cover"},
                             {TitleRole, "title"},
                             {SubtitleRole, "subtitle"},
                             {CoverWidthRole, "cover_width"}});
    for (const Record& r : rows) {
        auto* item = new QStandardItem();
        item->setData(QVariant::fromValue(r.cover), CoverRole);
        item->setData(r.has_cover, HasCoverRole);
        item->setData(r.line_one, TitleRole);
        item->setData(r.line_two, SubtitleRole);
        item->setData(r.cover_width, CoverWidthRole);
        // The model takes ownership of the item here.
        model->appendRow(item);
    }
    return model;
}

int dark_pixels(const Scene& s, int x, int y, int width, int height) {
    int n = 0;
    for (int j = y; j < y + height; ++j) {
        // The lightest cross pixel is black and the darkest band is 0x90 (144), so 128 separates
        // them.
        for (int i = x; i < x + width; ++i) n += s.grey(i, j) < 128 ? 1 : 0;
    }
    return n;
}

QRectF part_of(const Scene& s, const std::string& within, const char* name) {
    QQuickItem* owner = s.item(within);
    auto* p = owner ? owner->findChild<QQuickItem*>(QString::fromUtf8(name)) : nullptr;
    // A part that exists with zero size also gives an empty box; has_part tells the two apart.
    return p ? p->mapRectToScene(QRectF(0, 0, p->width(), p->height())) : QRectF();
}

bool has_part(const Scene& s, const std::string& within, const char* name) {
    QQuickItem* owner = s.item(within);
    return owner && owner->findChild<QQuickItem*>(QString::fromUtf8(name));
}

::testing::AssertionResult near(const QColor& got, const char* hex) {
    // Channels are compared one by one: against #909090, a red of 0x96 passes and 0x97 fails.
    const QColor want(hex);
    if (std::abs(got.red() - want.red()) <= 6 && std::abs(got.green() - want.green()) <= 6 &&
        std::abs(got.blue() - want.blue()) <= 6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name().toStdString() << " is not " << hex;
}

}  // namespace velmar_launcher::widgets_test
