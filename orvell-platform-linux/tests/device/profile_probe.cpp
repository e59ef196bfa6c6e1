// Prints what a program finds on the device around it: its profile and the
// input nodes it reads. Used by the device testbed tests.
#include <cstdio>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/input.h"

int main() {
    namespace op = orvell_platform;
    namespace in = orvell_platform_linux::input;
    const op::DeviceProfile* p = op::current();
    std::printf("profile %s\n", p ? std::string(p->model_id).c_str() : "none");
    auto input = in::Input::open_watching(in::InputKind::PowerKey);
    if (!input) {
        std::printf("input error: %s\n", input.error().message.c_str());
        return 1;
    }
    for (const auto& d : input->devices()) {
        std::printf("%s:%s%s%s%s%s%s\n", d.path.c_str(), d.touchscreen ? " touchscreen" : "", d.pen ? " pen" : "",
                    d.home_key ? " home" : "", d.power_key ? " power" : "", d.page_keys ? " page-keys" : "",
                    d.page_turner ? " page-turner" : "");
    }
    std::printf("touch axes %d..%d %d..%d\n", input->x_min, input->x_max, input->y_min, input->y_max);
    return 0;
}
