// velmar-test-app: the smallest app there is, and the template of every app:
// the platform (shell, host, frame), the window from its tables, the shared
// header band, and the one loop (touches, the sleep hand-over, turns, panel
// updates of what changed) given only hooks. A tap on the big button counts;
// the back control (or SIGTERM) leaves.
#include "velmar_ui/toolkit/app_loop.h"

#include "demo/test_app.h"

#include <cstdlib>
#include <string>

#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

#include "orvell_platform/env.h"
#include "orvell_platform_linux/log.h"

VELMAR_UI_QML_MODULE(Velmar_Ui_Demo);

namespace velmar_ui::toolkit::demo {

namespace input = orvell_platform_linux::input;
using orvell_platform::fail;

struct TestAppWindow::Shared {
    Host* host = nullptr;
    std::unique_ptr<AppWindowModel> model = std::make_unique<AppWindowModel>();
    QPointer<QQuickItem> root;

    ~Shared() {
        // The root's bindings read the model: the root goes first.
        if (root && Host::instance() == host && host->root() == root.data()) host->unload();
    }
};

TestAppWindow::TestAppWindow(std::shared_ptr<Shared> shared)
    : AppWindowHandle(shared->model.get()), shared_(std::move(shared)) {}

Result<TestAppWindow> TestAppWindow::create(Host& host) {
    auto shared = std::make_shared<Shared>();
    shared->host = &host;
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(shared->model.get()))}};
    if (auto loaded = host.load("Velmar.Ui.Demo", "TestApp", initial); !loaded) {
        return fail(loaded.error().with_context("the window would not build"));
    }
    shared->root = host.root();
    return TestAppWindow(std::move(shared));
}

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-test-app: " + line); }

}  // namespace

int run_test_app() {
    if (auto ok = appsleep::install_stop_handlers(); !ok) {
        say("cannot install the stop handlers: " + ok.error().text());
        return 1;
    }
    auto platform = AppPlatform::open({.log_tag = "velmar-test-app"});
    if (!platform) {
        say(platform.error().text());
        return 1;
    }
    AppPlatform& p = **platform;
    auto window = TestAppWindow::create(p.host());
    if (!window) {
        say(window.error().text());
        return 1;
    }
    bool leave = false, tapped = false;
    window->on_back_pressed([&] { leave = true; });
    window->on_button_tapped([&] { tapped = true; });
    const auto show_size = [&](int width, int height) {
        auto batch = window->batch();
        window->set_surface_width(static_cast<float>(width));
        window->set_surface_height(static_cast<float>(height));
    };
    show_size(p.width(), p.height());
    window->set_back_label(
        QString::fromStdString(orvell_platform::env::text("VELMAR_APP_BACK_LABEL").value_or("My Apps")));

    auto in = input::Input::open_watching(input::InputKind::Basic);
    if (!in) {
        say("cannot read /dev/input: " + in.error().text());
        return 1;
    }
    AppLoop loop(p, *in, {.tag = "velmar-test-app"});
    loop.hooks.turned = show_size;
    loop.hooks.actions = [&]() -> Flow {
        if (leave) return {.leave = true};
        if (!tapped) return {};
        tapped = false;
        window->set_taps(window->get_taps() + 1);
        say("tap " + std::to_string(window->get_taps()));
        return {.update = Update::Fast};
    };
    if (auto started = loop.start(); !started) {
        say("the first update failed: " + started.error().text());
        return 1;
    }
    say("open on a " + std::to_string(p.width()) + "x" + std::to_string(p.height()) + " surface");

    const AppLoop::End end = loop.run();
    switch (end.why) {
    case AppLoop::Ending::Left: say("back: leaving."); break;
    case AppLoop::Ending::Stopped: say("asked to stop."); break;
    case AppLoop::Ending::StopRequested: break;
    case AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case AppLoop::Ending::HandoverFailed: say("sleep handover failed: " + end.detail); break;
    case AppLoop::Ending::DrawFailed: say("an update failed: " + end.detail); break;
    }
    return end.status();
}

}  // namespace velmar_ui::toolkit::demo

int main() { return velmar_ui::toolkit::demo::run_test_app(); }
