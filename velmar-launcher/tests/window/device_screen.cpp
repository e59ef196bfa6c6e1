#include "device_screen.h"

#include <stdlib.h>

#include <cstdio>
#include <span>

#include "orvell_platform/profile.h"
#include "orvell_testing/process.h"

namespace session_test {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
using namespace std::chrono_literals;

void DeviceScreen::name_environment(const fs::path& dir) {
    ::setenv("ORVELL_DISPLAY_SOCKET", (dir / "display.sock").c_str(), 1);
    // The glass is read back with tesseract: on one thread each, since
    // beside the other tests' readings its threads only wait on each other
    // (minutes for one page on a loaded machine).
    ::setenv("OMP_THREAD_LIMIT", "1", 0);
}

std::unique_ptr<DeviceScreen> DeviceScreen::open(const fs::path& dir, std::string_view device, std::string* why) {
    std::unique_ptr<DeviceScreen> s(new DeviceScreen);
    s->dir_ = dir;
    s->device_ = std::string(device);
    // The environment is set before the testbed's and the owner's threads
    // run: a variable added beside them may move the environment under them.
    name_environment(dir);
    s->testbed_ = std::make_unique<orvell_testbed::Testbed>(device);
    if (!orvell_testbed::preload_active()) {
        *why = "umockdev's preload is needed: " + s->testbed_->error();
        return nullptr;
    }
    if (!s->testbed_->ok()) {
        *why = s->testbed_->error();
        return nullptr;
    }
    auto owner = velmar_ui::display::TestOwner::start(dir / "display.sock");
    if (!owner) {
        *why = owner.error().text();
        return nullptr;
    }
    s->owner_ = std::move(*owner);
    auto platform = velmar_ui::toolkit::AppPlatform::open({.log_tag = "session-window-test"});
    if (!platform) {
        *why = platform.error().text();
        return nullptr;
    }
    s->platform_ = std::move(*platform);
    auto in = input::Input::open_watching(input::InputKind::Basic);
    if (!in) {
        *why = "cannot read /dev/input: " + in.error().text();
        return nullptr;
    }
    s->input_ = std::make_unique<input::Input>(std::move(*in));
    auto window = velmar_launcher::ui::MainWindow::create();
    if (!window) {
        *why = window.error().text();
        return nullptr;
    }
    s->window_.emplace(std::move(*window));
    // As the session maps its window: the panel's width over 1264.
    s->window_->set_scale(static_cast<double>(s->platform_->width()) / velmar_launcher::ui::kWindowWidth);
    if (auto shown = s->window_->show(); !shown) {
        *why = shown.error().text();
        return nullptr;
    }
    DeviceScreen* self = s.get();
    s->swipe_conditions = [self] {
        // As the session asks the window.
        return velmar_launcher::slate_session::SwipeConditions{.carousel_idle = self->window_->get_carousel_idle(),
                                                               .list_pages = false};
    };
    return s;
}

DeviceScreen::~DeviceScreen() {
    // The window before the platform's host, the platform before the owner
    // it is attached to.
    window_.reset();
    input_.reset();
    platform_.reset();
    owner_.reset();
    // Empty is no owner; the variable stays, so that the next screen of
    // this process replaces it in place rather than adding it again.
    ::setenv("ORVELL_DISPLAY_SOCKET", "", 1);
}

bool DeviceScreen::draw(bool full) {
    platform_->host().process();
    const std::size_t before = owner_->updates().size();
    auto drawn = platform_->draw(full);
    if (!drawn) return false;
    if (!*drawn) return true;
    return owner_->wait_for_updates(before + 1, 5s);
}

bool DeviceScreen::play(std::string_view role, std::string_view events) { return testbed_->play(role, events); }

bool DeviceScreen::touch(const std::vector<Stroke>& strokes) {
    // Written for the testbed's own device.
    std::string command = "python3 " + orvell_testing::sh(orvell_testbed::devices_dir() + "/generate.py") +
                          " --session-touches " + orvell_testing::sh(device_) + " ";
    const fs::path file = dir_ / ("touches-" + std::to_string(++recordings_) + ".events");
    command += orvell_testing::sh(file.string());
    for (const Stroke& stroke : strokes) {
        std::string points;
        for (const QPointF& p : stroke) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s%g,%g", points.empty() ? "" : ";", p.x(), p.y());
            points += buf;
        }
        command += " " + orvell_testing::sh(points);
    }
    if (!orvell_testing::run(command + " 2>&1")) return false;
    return testbed_->play("touch", file.string());
}

velmar_launcher::slate_session::TouchRanges DeviceScreen::touch_ranges() const {
    const auto* profile = orvell_platform::current();
    return {.x_min = input_->x_min,
            .x_max = input_->x_max,
            .y_min = input_->y_min,
            .y_max = input_->y_max,
            .mirror_x = orvell_platform::touch_mirror_x_of(profile),
            .mirror_y = orvell_platform::touch_mirror_y_of(profile)};
}

bool DeviceScreen::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        const int wake = platform_->host().wake_fd();
        (void)input_->wait(std::span<const int>(&wake, 1), 20);
        for (const auto& event : input_->poll()) {
            // As the session's dispatch hands them on.
            namespace ss = velmar_launcher::slate_session;
            const ss::Swipe swipe =
                ss::hand_touch(platform_->host(), event, touch_ranges(), platform_->shell().panel(), window_->scale(),
                               window_->get_current_page().toStdString(), press_origin_, swipe_conditions)
                    .swipe;
            if (swipe.kind == ss::Swipe::Kind::Carousel) {
                window_->invoke_carousel_swiped(swipe.step);
            } else if (swipe.kind == ss::Swipe::Kind::List && on_list_swipe) {
                on_list_swipe(swipe.step);
            }
        }
        platform_->host().process();
        (void)draw(false);
    }
    return true;
}

}  // namespace session_test
