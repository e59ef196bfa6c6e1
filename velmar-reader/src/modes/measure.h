// The measuring tools inside the relayout mode: the grey-level diagnostics
// of a page with a picture, and the bound measurements of the second layout.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "crengine/document.h"

namespace velmar_reader::app {

// The six PGMs of a page's grey pipeline; the relayout mode's status.
int image_levels(crengine::document::Document& doc, std::string_view book, std::string_view page_text,
                 const std::filesystem::path& dir, std::uint32_t width, std::uint32_t height);

// The PGM file of a grey picture: "P5\n{w} {h}\n255\n" and the pixels.
std::string pgm(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);

inline constexpr std::chrono::milliseconds kTapDelay{200};

// Runs work on this thread while a tap thread waits kTapDelay and notes the
// instant; (how long the tap waited for the work, in whole ms, the work's
// result). A tap that came after the work waited 0.
template <class F>
auto measure(F&& work) -> std::pair<std::uint64_t, decltype(work())> {
    using Clock = std::chrono::steady_clock;
    std::promise<Clock::time_point> tapped;
    std::future<Clock::time_point> tap = tapped.get_future();
    std::thread tapper([&tapped] {
        std::this_thread::sleep_for(kTapDelay);
        tapped.set_value(Clock::now());
    });
    auto result = work();
    const auto end = Clock::now();
    tapper.join();
    const auto at = tap.get();
    const auto waited = end > at ? std::chrono::duration_cast<std::chrono::milliseconds>(end - at).count() : 0;
    return {static_cast<std::uint64_t>(waited), std::move(result)};
}

}  // namespace velmar_reader::app
