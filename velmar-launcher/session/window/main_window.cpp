#include "window/main_window.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include "window/theme.h"
#include "velmar_ui/toolkit/host.h"

VELMAR_UI_QML_MODULE(Velmar_Session);

namespace velmar_launcher::ui {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Result;
using orvell_platform::Status;
namespace tk = velmar_ui::toolkit;

struct MainWindow::Shared {
    tk::Host* host = nullptr;
    std::thread::id thread = std::this_thread::get_id();
    std::unique_ptr<WindowModel> model = std::make_unique<WindowModel>();
    QPointer<QQuickItem> root;
    QPointer<Theme> theme;
    QMetaObject::Connection focus_watch;

    ~Shared() {
        QObject::disconnect(focus_watch);
        // The root goes before the model its bindings read; the host keeps
        // its window for whatever it shows next.
        if (root && tk::Host::instance() == host && host->root() == root.data()) host->unload();
        delete root.data();
    }
};

MainWindow::MainWindow(std::shared_ptr<Shared> shared)
    : MainWindowBase(shared->model.get()), shared_(std::move(shared)) {}

namespace {

bool is_text_field(const QQuickItem* item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

}  // namespace

Result<MainWindow> MainWindow::create() {
    tk::Host* host = tk::Host::instance();
    if (!host)
        return fail(ErrorKind::InvalidInput, "the session's window needs the UI platform, and none is installed");
    auto shared = std::make_shared<Shared>();
    shared->host = host;

    // A text of the window that names no face is set in Noto Serif at 40
    // pixels; Qt Quick texts take the application's font for that, and the
    // session has this one window.
    QFont window_font(QStringLiteral("Noto Serif"));
    window_font.setPixelSize(40);
    QGuiApplication::setFont(window_font);

    QVariantMap initial;
    initial.insert(QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(shared->model.get())));
    // Nothing is drawn until show().
    initial.insert(QStringLiteral("visible"), false);
    if (auto loaded = host->load("Velmar.Session", "InnerMainWindow", initial); !loaded) {
        return fail(loaded.error().with_context("the session's window would not build"));
    }
    shared->root = host->root();

    const int theme_type = qmlTypeId("Velmar.Session", 1, 0, "Theme");
    shared->theme = host->engine()->singletonInstance<Theme*>(theme_type);
    if (!shared->theme) return fail(ErrorKind::NotFound, "the session window's Theme global is missing");
    shared->theme->set_dark_mode(false);

    // The keyboard shows while a text field holds the focus.
    WindowModel* model = shared->model.get();
    shared->focus_watch = QObject::connect(
        host->window(), &QQuickWindow::activeFocusItemChanged, model,
        [model, window = host->window()] { model->set_text_focus(is_text_field(window->activeFocusItem())); });
    model->set_text_focus(is_text_field(host->window()->activeFocusItem()));
    return MainWindow(std::move(shared));
}

Status MainWindow::show() const {
    if (!shared_->root) return fail(ErrorKind::InvalidInput, "the session's window is gone from the UI platform");
    shared_->root->setVisible(true);
    return {};
}

bool MainWindow::shown() const { return shared_->root && shared_->root->isVisible(); }

QQuickWindow* MainWindow::window() const { return shared_->host->window(); }
QQuickItem* MainWindow::root() const { return shared_->root.data(); }
Theme& MainWindow::theme() const { return *shared_->theme; }

void MainWindow::set_scale(double scale) const { (void)shared_->host->set_scale(scale); }
double MainWindow::scale() const { return shared_->host->scale(); }

WeakMainWindow MainWindow::as_weak() const { return WeakMainWindow(shared_, shared_->thread); }

Page MainWindow::page() const { return page_named(get_current_page().toStdString()); }

void MainWindow::set_page(Page page) const {
    const std::string_view k = key(page);
    set_current_page(QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())));
}

std::optional<MainWindow> WeakMainWindow::upgrade() const {
    if (std::this_thread::get_id() != thread_) return std::nullopt;
    auto shared = shared_.lock();
    if (!shared) return std::nullopt;
    return MainWindow(std::move(shared));
}

Theme& Theme::get(const MainWindow& window) { return window.theme(); }

// The measuring texts follow their labels when the labels are announced;
// inside a batch that has not happened yet.
float MainWindow::get_sort_button_width() const {
    model_->announce_now(WindowModel::Prop::apps_sort_label);
    return model_->get_sort_button_width();
}

namespace {

velmar_ui::frame::Rect outward(double x, double y, double width, double height) {
    const double left = std::floor(x), top = std::floor(y);
    const double right = std::ceil(x + std::max(width, 0.0)), bottom = std::ceil(y + std::max(height, 0.0));
    return velmar_ui::frame::Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                  static_cast<int>(bottom - top)};
}

}  // namespace

std::vector<velmar_ui::frame::Rect> MainWindow::typing_areas(int width, int height) const {
    const WindowModel& m = *model_;
    std::vector<velmar_ui::frame::Rect> areas;
    areas.push_back(
        outward(m.get_clock_area_x(), m.get_clock_area_y(), m.get_clock_area_width(), m.get_clock_area_height()));
    if (m.get_text_input_active()) {
        const double top =
            std::min(static_cast<double>(height), static_cast<double>(m.get_keyboard_gap()) + m.get_keyboard_top());
        areas.push_back(outward(0, top, width, height - top));
    }
    if (m.get_entry_area_shown()) {
        areas.push_back(
            outward(m.get_entry_area_x(), m.get_entry_area_y(), m.get_entry_area_width(), m.get_entry_area_height()));
    }
    if (page() == Page::Terminal) areas.push_back(outward(20, 280, 1224, 756));
    return areas;
}

}  // namespace velmar_launcher::ui
