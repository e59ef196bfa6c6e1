#include "entry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bridge.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/broken_pipe.h"
#include "say.h"
#include "settings.h"
#include "surface.h"
#include "vendor.h"

namespace panel_bridge {

namespace {

using orvell_platform::UniqueFd;

constexpr int kSceneLoadMs = 5000;

std::optional<std::string> read_all(int fd) {
    std::string out;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

int unverified() {
    say("unverified vendor display library");
    return 2;
}

// The application on the vendor's platform: what Qt reads from the
// environment. Set first thing in main, while this process has one thread:
// the vendor's library is loaded before the application is made and Qt
// starts threads of its own, and a variable set while another thread reads
// the environment can move and free the table under it. The caller's
// QT_PLUGIN_PATH goes too (see confine_plugin_search).
void set_qt_environment(const Settings& set) {
    ::unsetenv("QT_PLUGIN_PATH");
    ::setenv("QT_QPA_PLATFORM", std::string(set.platform).c_str(), 1);
    ::setenv("QT_QUICK_BACKEND", std::string(set.scene_graph).c_str(), 1);
    ::setenv("QSG_RENDER_LOOP", "basic", 1);
}

// Qt looks for plug-ins only where Qt itself keeps them and where the
// verified plug-in lies; neither the caller's QT_PLUGIN_PATH (gone from the
// environment, set_qt_environment) nor the folder of this program can bring
// in another copy. Called before the application exists (for the platform
// plug-in) and again after, since the application adds its own folder to
// the list when it is made.
void confine_plugin_search(std::string_view plugin) {
    const QString own = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    const QString root =
        QString::fromStdString(std::filesystem::path(plugin).parent_path().parent_path().lexically_normal().string());
    QStringList paths{own};
    if (QDir(root).absolutePath() != QDir(own).absolutePath()) paths << root;
    QCoreApplication::setLibraryPaths(paths);
}

void print_diagnostics(const EntryPoints& e) {
    const auto* modes = static_cast<const QMetaObject*>(e.mode_item_meta);
    for (int i = 0; i < modes->enumeratorCount(); ++i) {
        const QMetaEnum en = modes->enumerator(i);
        for (int k = 0; k < en.keyCount(); ++k) {
            char line[256];
            std::snprintf(line, sizeof line, "mode %s.%s=%d", en.name(), en.key(k), en.value(k));
            say(line);
        }
    }
    const auto* fb = static_cast<const QMetaObject*>(e.framebuffer_meta);
    for (int i = 0; i < fb->methodCount(); ++i)
        say("framebuffer method " + fb->method(i).methodSignature().toStdString());
}

}  // namespace

int main(int argc, char** argv) {
    orvell_platform_linux::broken_pipe::ignore();
    if (argc != 2) {
        std::fputs("usage: panel-bridge SURFACE\n", stderr);
        return 2;
    }
    const bool check = std::string_view(argv[1]) == "--check";
    const Settings& set = settings();
    set_qt_environment(set);

    // The board, and the plug-in file it must carry.
    UniqueFd model(::open("/proc/device-tree/model", O_RDONLY | O_CLOEXEC));
    if (!model) return 2;
    UniqueFd plugin(::open(std::string(set.plugin).c_str(), O_RDONLY | O_CLOEXEC));
    if (!plugin) return 2;
    const auto model_bytes = read_all(model.get());
    if (!model_bytes) return 2;
    const auto board = board_of(*model_bytes);
    if (!board) return 2;
    const std::string_view expected = set.digest_for(*board);
    if (expected.empty()) return unverified();
    const auto digest = digest_of(plugin.get());
    if (!digest || *digest != expected) return unverified();

    // Asked only to check the plug-in: it is verified, and that is the answer.
    if (check) return 0;

    // The session's surface.
    auto surface = MappedSurface::open(argv[1]);
    if (!surface) return 2;

    // Signals arrive through a descriptor; the session's death is one.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    if (::pthread_sigmask(SIG_BLOCK, &stops, nullptr) != 0) return 2;
    const pid_t parent = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return 2;
    // A parent that is already gone (or that died before the call took)
    // would never send the signal.
    if (parent == 1 || ::getppid() != parent) return 2;
    UniqueFd signal_fd(::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!signal_fd) return 2;

    // The verified bytes are loaded before Qt looks for any plug-in, so a
    // look-up of the same file finds this copy.
    auto handle = load_verified(plugin.get());
    if (!handle) {
        say(handle.error().text());
        return 2;
    }

    // The application on the vendor's platform (its environment was set
    // at the start).
    confine_plugin_search(set.plugin);
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QGuiApplication app(qt_argc, qt_argv);
    confine_plugin_search(set.plugin);
    const QScreen* screen = app.primaryScreen();
    if (!screen || screen->size() != QSize(kWidth, kHeight)) return 2;

    // The vendor's entry points, from the verified copy only.
    auto entry = resolve_entry_points(*handle);
    if (!entry) return 2;
    if (*entry->ui_screen_mode != 4) return 2;
    Vendor vendor;
    vendor.entry = *entry;
    vendor.saved_mode = *entry->ui_screen_mode;
    vendor.framebuffer = static_cast<QObject*>(entry->instance());
    if (!vendor.framebuffer || vendor.framebuffer->metaObject()->indexOfMethod("scheduleGhostRemoval()") < 0) return 2;
    print_diagnostics(*entry);

    // The one-image scene.
    QQuickView view;
    auto* provider = new SurfaceProvider(surface->data());
    view.engine()->addImageProvider("surface", provider);  // the engine owns it
    auto* component = new QQmlComponent(view.engine(), &view);
    component->setData(kSceneQml, QUrl(kSceneUrl));
    if (component->isLoading()) {
        QEventLoop wait;
        QObject::connect(component, &QQmlComponent::statusChanged, &wait, &QEventLoop::quit);
        QTimer::singleShot(kSceneLoadMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (!component->isReady()) {
        qWarning("panel-bridge: the scene would not load: %s", qPrintable(component->errorString()));
        return 3;
    }
    std::unique_ptr<QObject> created(component->create());
    auto* root = qobject_cast<QQuickItem*>(created.get());
    if (!root) {
        qWarning("panel-bridge: the scene would not instantiate: %s", qPrintable(component->errorString()));
        return 3;
    }
    created.release();  // the view deletes its root item
    view.setContent(QUrl(kSceneUrl), component, root);
    view.resize(kWidth, kHeight);

    // Qt has loaded its scene graph by now: no second copy may have come in.
    if (auto one = no_other_copy(*handle); !one) {
        say(one.error().text());
        return unverified();
    }

    // The loop.
    int status;
    {
        Bridge bridge(view, *root, *provider, vendor, 0, signal_fd.get());
        status = bridge.run();
    }
    signal_fd.reset();
    surface->unmap();
    return status;
}

}  // namespace panel_bridge
