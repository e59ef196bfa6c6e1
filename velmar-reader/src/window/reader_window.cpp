#include "window/reader_window.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>

#include "velmar_ui/toolkit/host.h"
#include "window/appearance.h"

VELMAR_UI_QML_MODULE(Velmar_Reader);

namespace velmar_reader::readerui {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Result;
namespace tk = velmar_ui::toolkit;

struct ReaderWindow::Shared {
    tk::Host* host = nullptr;
    std::unique_ptr<WindowModel> model = std::make_unique<WindowModel>();
    QPointer<QQuickItem> root;
    QPointer<Appearance> appearance;

    ~Shared() {
        // The root goes before the model its bindings read; the host keeps
        // its window for whatever it shows next.
        if (root && tk::Host::instance() == host && host->root() == root.data()) host->unload();
        delete root.data();
    }
};

ReaderWindow::ReaderWindow(std::shared_ptr<Shared> shared)
    : ReaderWindowBase(shared->model.get()), shared_(std::move(shared)) {}

float ReaderWindow::get_probe_width() const {
    // The measuring text follows `probe_text` when it is announced; inside
    // a batch that has not happened yet.
    model_->announce_now(WindowModel::Prop::probe_text);
    return model_->get_probe_width();
}

QQuickItem* ReaderWindow::root() const { return shared_->root.data(); }
Appearance* ReaderWindow::appearance() const { return shared_->appearance.data(); }

Result<ReaderWindow> ReaderWindow::create() {
    tk::Host* host = tk::Host::instance();
    if (!host) {
        return fail(ErrorKind::InvalidInput, "the reading view needs the toolkit host, and none is installed");
    }
    auto shared = std::make_shared<Shared>();
    shared->host = host;

    // A text of the window that names no face is set in Noto Serif at 40
    // pixels; Qt Quick texts take the application's font for that, and the
    // reader's process has this one window.
    QFont window_font(QStringLiteral("Noto Serif"));
    window_font.setPixelSize(40);
    QGuiApplication::setFont(window_font);

    QVariantMap initial;
    initial.insert(QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(shared->model.get())));
    if (auto loaded = host->load("Velmar.Reader", "ReaderWindow", initial); !loaded) {
        return fail(loaded.error().with_context("the reading view would not build"));
    }
    shared->root = host->root();

    // The globals (registered with the module the root came from): ink on
    // paper.
    const int appearance_type = qmlTypeId("Velmar.Reader", 1, 0, "Appearance");
    shared->appearance = host->engine()->singletonInstance<Appearance*>(appearance_type);
    if (!shared->appearance) return fail(ErrorKind::NotFound, "the reading view's Appearance global is missing");
    shared->appearance->set_dark_mode(false);

    return ReaderWindow(std::move(shared));
}

namespace {

velmar_ui::frame::Rect outward(double x, double y, double width, double height) {
    const double left = std::floor(x);
    const double top = std::floor(y);
    const double right = std::ceil(x + std::max(width, 0.0));
    const double bottom = std::ceil(y + std::max(height, 0.0));
    return velmar_ui::frame::Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                  static_cast<int>(bottom - top)};
}

}  // namespace

std::vector<velmar_ui::frame::Rect> ReaderWindow::fast_refresh_areas() const {
    std::vector<velmar_ui::frame::Rect> areas;
    const WindowModel& m = *model_;
    if (!m.get_show_keyboard()) return areas;
    const double width = m.get_surface_width();
    const double height = m.get_surface_height();
    const double top = std::min(static_cast<double>(m.get_keyboard_top()) + 1.0, height);
    areas.push_back(outward(0, top, width, height - top));
    if (m.get_note_open()) {
        areas.push_back(
            outward(m.get_note_editor_x(), m.get_note_box_y(), m.get_note_editor_width(), m.get_note_box_height()));
    } else if (m.get_sheet() == QStringLiteral("search")) {
        areas.push_back(outward(61, 137, width - 122, 86));
    }
    return areas;
}

}  // namespace velmar_reader::readerui
