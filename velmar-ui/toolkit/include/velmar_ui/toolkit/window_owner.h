// What a generated window class owns: the host it was built in, its model
// and the root built over the model. The root's bindings read the model, so
// the root goes first.
#pragma once

#include <memory>
#include <string_view>

#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

#include "orvell_platform/error.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_ui::toolkit {

template <class Model>
struct WindowOwner {
    Host* host = nullptr;
    std::unique_ptr<Model> model = std::make_unique<Model>();
    QPointer<QQuickItem> root;

    WindowOwner() = default;
    WindowOwner(const WindowOwner&) = delete;
    WindowOwner& operator=(const WindowOwner&) = delete;

    // Builds the QML type over the model (`win`) into the host.
    Status build(Host& into, std::string_view uri, std::string_view type, QVariantMap initial) {
        host = &into;
        initial.insert(QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(model.get())));
        if (auto loaded = into.load(uri, type, initial); !loaded)
            return orvell_platform::fail(loaded.error().with_context("the window would not build"));
        root = into.root();
        return {};
    }

    ~WindowOwner() {
        if (root && Host::instance() == host && host->root() == root.data()) host->unload();
    }
};

}  // namespace velmar_ui::toolkit
