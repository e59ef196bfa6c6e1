// The marker notice's inputs: the hall sensor's event records (the input
// as the device's stream) and the file that keeps the last level (the
// same bytes).
#include <chrono>

#include "fuzz.h"
#include "modules/pen_notice.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace pn = velmar_launcher::modules::pen_notice;
    const auto input = orvell_fuzz::as_file(bytes, "");
    pn::Paths paths;
    paths.sensor = input;
    paths.holder = input.parent_path() / "no-holder";
    paths.touch = input.parent_path() / "no-touch";
    auto notice = pn::PenNotice::open(true, input, paths);
    auto now = pn::PenNotice::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 4; ++i, now += std::chrono::seconds(2)) (void)notice.poll(now);
}
