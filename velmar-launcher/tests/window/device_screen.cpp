#include "device_screen.h"

#include <stdlib.h>

#include <span>

namespace session_test {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
using namespace std::chrono_literals;

std::unique_ptr<DeviceScreen> DeviceScreen::open(const fs::path& dir, std::string_view device, std::string* why) {
    std::unique_ptr<DeviceScreen> s(new DeviceScreen);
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
    ::setenv("ORVELL_DISPLAY_SOCKET", s->owner_->socket_path().c_str(), 1);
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
    return s;
}

DeviceScreen::~DeviceScreen() {
    // The window before the platform's host, the platform before the owner
    // it is attached to.
    window_.reset();
    input_.reset();
    platform_.reset();
    owner_.reset();
    ::unsetenv("ORVELL_DISPLAY_SOCKET");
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

bool DeviceScreen::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        const int wake = platform_->host().wake_fd();
        (void)input_->wait(std::span<const int>(&wake, 1), 20);
        for (const auto& event : input_->poll()) platform_->deliver(event, *input_);
        platform_->host().process();
        (void)draw(false);
    }
    return true;
}

}  // namespace session_test
