/*
 * Creates the model, loads the QML root with that model as its initial property "win", and later
 * copies each WindowView into the handle's properties. Model and root sit together in one Shared
 * block, which decides the order in which they go. create() has to succeed first, since it gives
 * the handle that write_window() fills.
 */
#include "lib/window.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

VELMAR_UI_QML_MODULE(Velmar_DozuvUrez);

namespace velmar_dozuvurez::ui {

struct DozuvUrezWindow::Shared {
    velmar_ui::toolkit::Host* host = nullptr;
    std::unique_ptr<DozuvUrezWindowModel> model = std::make_unique<DozuvUrezWindowModel>();
    QPointer<QQuickItem> root;

    // The QPointer turns null if the root was deleted elsewhere, and the instance check comes
    // before host is dereferenced. A different root in the host is left alone. Members are
    // destroyed after this body, so the model still exists during unload().
    ~Shared() {
        // The root's bindings read the model: the root goes first.
        if (root && velmar_ui::toolkit::Host::instance() == host && host->root() == root.data()) host->unload();
    }
};

// The base is initialised before shared_, so the model pointer is read before the move empties
// shared.
DozuvUrezWindow::DozuvUrezWindow(std::shared_ptr<Shared> shared)
    : DozuvUrezWindowHandle(shared->model.get()), shared_(std::move(shared)) {}

orvell_platform::Result<DozuvUrezWindow> DozuvUrezWindow::create(velmar_ui::toolkit::Host& host, bool dark) {
    auto shared = std::make_shared<Shared>();
    shared->host = &host;
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(shared->model.get()))},
                        {QStringLiteral("dark"), dark}};
    // On failure root is still null, so Shared's destructor skips the unload and only the model is
    // freed.
    if (auto loaded = host.load("Velmar.DozuvUrez", "DozuvUrezWindow", initial); !loaded)
        return orvell_platform::fail(loaded.error().with_context("the window would not build"));
    shared->root = host.root();
    return DozuvUrezWindow(std::move(shared));
}

void write_window(const WindowView& v, DozuvUrezWindowHandle& w) {
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    auto batch = w.batch();
    w.set_back_label(q(v.back_label));
    w.set_screen(v.screen);
    w.set_ready(v.ready);
    w.set_transferring(v.transferring);
    w.set_request_pending(v.request_pending);
    w.set_status_title(q(v.status_title));
    w.set_status_detail(q(v.status_detail));
    w.set_progress(v.progress);
    w.set_page_title(q(v.page_title));
    w.set_page_hint(q(v.page_hint));
    w.set_count_text(q(v.count_text));
    w.set_has_previous_page(v.has_previous_page);
    w.set_has_next_page(v.has_next_page);
    std::vector<ChooserRow> rows;
    rows.reserve(v.rows.size());
    // ChooserRow takes the detail before the title; both are strings, so a swap would still
    // compile.
    for (const auto& r : v.rows) rows.push_back(ChooserRow{q(r.detail), q(r.title)});
    w.set_rows(std::move(rows));
}

}  // namespace velmar_dozuvurez::ui
