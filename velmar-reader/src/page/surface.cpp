#include "page/surface.h"

#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "say.h"
#include "velmar_ui/panel/grey.h"
#include "velmar_ui/services/serif.h"

namespace velmar_reader::page {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace {

using Clock = std::chrono::steady_clock;

orvell_platform::u128 ms_of(Clock::duration d) { return whole_ms(d); }

// Every byte of the row is paper white: sixty-four at a step, eight words
// folded together and one comparison, then eight at a step.
bool is_paper(const std::uint8_t* row, std::size_t width) {
    std::size_t x = 0;
    for (; x + 64 <= width; x += 64) {
        std::uint64_t all = ~std::uint64_t{0};
        for (std::size_t i = 0; i < 64; i += 8) {
            std::uint64_t v;
            std::memcpy(&v, row + x + i, sizeof v);
            all &= v;
        }
        if (all != ~std::uint64_t{0}) return false;
    }
    for (; x + 8 <= width; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + x, sizeof v);
        if (v != ~std::uint64_t{0}) return false;
    }
    for (; x < width; ++x)
        if (row[x] != 255) return false;
    return true;
}

// The cores this process may run on: a thread beside the caller only helps
// where there are two.
int cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

// A render failure that is the page's own (the engine could not decode
// or read what the book holds there), not a fault of the call.
bool undrawable(const crengine::error::Error& e) {
    return e.code && (e.kind == crengine::error::Kind::Format || e.kind == crengine::error::Kind::Internal);
}

std::string undrawn_line(const crengine::error::Error& e) {
    const std::string why =
        e.kind == crengine::error::Kind::Format && !e.message.empty() ? e.message : "the engine failed while drawing it";
    return "This page could not be drawn: " + why + ".";
}

// Paper with the line in the middle of the page, wrapped inside side
// margins a tenth of the width (at least the reader's own 96 pixels).
void paint_undrawn(std::vector<std::uint8_t>& pixels, std::uint32_t width, const std::string& line) {
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{255});
    if (width == 0) return;
    const auto height = static_cast<std::uint32_t>(pixels.size() / width);
    const auto& font = velmar_ui::serif::LINE;
    const std::int32_t margin = std::max<std::int32_t>(96, static_cast<std::int32_t>(width / 10));
    const auto lines = velmar_ui::serif::wrap(font, line, static_cast<std::int32_t>(width) - 2 * margin);
    const auto step = static_cast<std::int32_t>(std::lround(font.line_height));
    std::int32_t baseline = static_cast<std::int32_t>(height / 2) -
                            step * static_cast<std::int32_t>(lines.size()) / 2 +
                            static_cast<std::int32_t>(font.cap_height);
    for (const std::string& l : lines) {
        const auto ink = velmar_ui::serif::measure(font, l);
        const std::int32_t x = (static_cast<std::int32_t>(width) - (ink.right - ink.left)) / 2 - ink.left;
        velmar_ui::serif::draw(pixels, width, height, font, l, x, baseline);
        baseline += step;
    }
}

}  // namespace

// The surface's own thread: it waits for work (a page to draw, or a part
// of the page's way to the panel), does it and says it is done.
class Surface::Drawer {
public:
    // Fails (std::system_error) when no thread can be made.
    Drawer() : locale_(uselocale(locale_t{})) {
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            throw;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~Drawer() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // The work must not throw: an exception leaving this thread would end
    // the program at once.
    void start(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            work_ = std::move(work);
            done_ = false;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
    }

private:
    void run() {
        // The engine reads numbers and folds case in the thread's locale,
        // which the toolkit may have set apart from the process's.
        (void)uselocale(locale_);
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return ending_ || work_; });
            if (!work_) return;
            auto work = std::exchange(work_, nullptr);
            lock.unlock();
            work();
            lock.lock();
            done_ = true;
            changed_.notify_all();
        }
    }

    const locale_t locale_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    bool done_ = true;
    bool ending_ = false;
    std::thread thread_;
};

Surface::Surface(std::uint32_t width, std::uint32_t height)
    : width_(width),
      pixels_(std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height, 255)) {}

Surface::~Surface() = default;
Surface::Surface(Surface&&) noexcept = default;
Surface& Surface::operator=(Surface&&) noexcept = default;

void Surface::fresh() {
    if (!lent(pixels_)) return;
    auto shown = std::move(pixels_);
    for (auto& spare : spares_)
        if (!lent(spare) && spare->size() == shown->size()) {
            pixels_ = std::move(spare);
            break;
        }
    std::erase(spares_, nullptr);
    if (!pixels_) pixels_ = std::make_shared<std::vector<std::uint8_t>>(shown->size(), 255);
    spares_.push_back(std::move(shown));
    if (spares_.size() > 2) spares_.erase(spares_.begin());
}

void Surface::own() {
    if (!lent(pixels_)) return;
    const auto shown = pixels_;
    fresh();
    std::copy(shown->begin(), shown->end(), pixels_->begin());
}

std::vector<std::uint8_t>& Surface::pixels() {
    own();
    return *pixels_;
}

bool Surface::back_to_lent_if_same() {
    if (lent(pixels_) || spares_.empty() || !lent(spares_.back()) || *spares_.back() != *pixels_) return false;
    auto drawn = std::move(pixels_);
    pixels_ = std::move(spares_.back());
    spares_.pop_back();
    // The page is held once. A reader that has turned pages keeps the
    // buffer for its next turn; one that has not lets it go.
    if (!spares_.empty()) spares_.push_back(std::move(drawn));
    return true;
}

void Surface::draw_beside(crengine::document::Document& doc) {
    if (!drawer_ && cores() >= 2) {
        try {
            drawer_ = std::make_unique<Drawer>();
        } catch (const std::system_error&) {
            // No thread to be had: this draw, like the next, is done here.
        }
    }
    if (!drawer_) {
        drawn_ = draw(doc);
        return;
    }
    drawer_->start([this, &doc] {
        // A draw that throws comes back as the draw's failure.
        try {
            drawn_ = draw(doc);
        } catch (const std::exception& e) {
            drawn_ = fail(ErrorKind::Other, std::string("the page could not be drawn: ") + e.what());
        }
    });
    drawing_ = true;
}

orvell_platform::Result<PageDraw> Surface::draw_done() {
    if (std::exchange(drawing_, false)) drawer_->wait();
    if (!drawn_) return fail(ErrorKind::Other, "no page was being drawn");
    return *std::exchange(drawn_, std::nullopt);
}

void Surface::both(const std::function<void()>& beside, const std::function<void()>& here) {
    if (!drawer_ || drawing_) {
        beside();
        here();
        return;
    }
    drawer_->start(beside);
    here();
    drawer_->wait();
}

void take_pictures(PageDraw& record, std::span<const crengine::document::Rect> rects) {
    record.picture_count = 0;
    for (const crengine::document::Rect& r : rects) {
        if (record.picture_count == kMostPictures) {
            say("this page carries more than " + std::to_string(kMostPictures) +
                " pictures, so the rest are drawn in the panel's sixteen levels of grey.");
            break;
        }
        record.pictures[record.picture_count++] = {static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y),
                                                   static_cast<std::uint32_t>(r.w), static_cast<std::uint32_t>(r.h)};
    }
}

std::optional<PageDraw> Surface::show_undrawn(const crengine::error::Error& error) {
    if (!undrawable(error)) return std::nullopt;
    // The page is the book's fault: it is shown, saying so, and the reader
    // goes on past it, rather than a blank or half-drawn page under the
    // page's number.
    PageDraw d;
    d.undrawn = undrawn_line(error);
    own();
    paint_undrawn(*pixels_, width_, d.undrawn);
    say("the engine could not draw this page (" + error.text() + "), so it shows \"" + d.undrawn + "\" in its place.");
    return d;
}

orvell_platform::Result<PageDraw> Surface::draw(crengine::document::Document& doc) {
    const auto start = Clock::now();
    // The engine clears the page before it draws: the buffer's old pixels
    // are not needed.
    fresh();
    if (auto r = doc.render_page(*pixels_, width_); !r) {
        auto shown = show_undrawn(r.error());
        if (!shown) return fail(ErrorKind::Other, "the engine would not render the page: " + r.error().text());
        shown->render_ms = ms_of(Clock::now() - start);
        return *std::move(shown);
    }
    PageDraw d;
    d.render_ms = ms_of(Clock::now() - start);
    const auto looked = Clock::now();
    auto rects = doc.page_image_rects();
    if (rects) {
        take_pictures(d, *rects);
    } else {
        d.no_picture_map = true;
        say("the engine would not say where this page's pictures are (" + rects.error().text() +
            "), so all of it is drawn in the panel's sixteen levels of grey, with a full refresh.");
    }
    d.pictures_ms = ms_of(Clock::now() - looked);
    return d;
}

orvell_platform::Result<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> Surface::render_timed(
    crengine::document::Document& doc) {
    const auto start = Clock::now();
    auto d = draw(doc);
    if (!d) return std::unexpected(d.error());
    const auto rendered = Clock::now() - start;
    record = *d;
    flash = record.picture_count > 0 || record.no_picture_map;
    levels_done = false;
    const auto levels = levels_now();
    return std::pair{std::chrono::duration_cast<std::chrono::nanoseconds>(rendered), levels};
}

bool Surface::keep_page_box(std::uint32_t top, std::uint32_t bottom) {
    const std::uint32_t rows = height();
    top = std::min(top, rows);
    bottom = std::clamp(bottom, top, rows);
    const auto pics = record.valid();
    bool paper = true;
    for (std::uint32_t y = 0; y < rows; ++y) {
        if (y >= top && y < bottom) continue;
        const std::uint8_t* seen = pixels_->data() + std::size_t{y} * width_;
        // The engine clears the page before it draws, so these rows are
        // nearly always paper already: looking costs a read, where writing
        // them again cost a store of every byte on every turn.
        if (is_paper(seen, width_)) continue;
        // A row a picture crosses is the picture's (a cover set to the
        // page's edges), not a bleed.
        if (std::any_of(pics.begin(), pics.end(),
                        [y](const velmar_ui::fb::Rect& p) { return y >= p.y && y - p.y < p.h; })) {
            paper = false;
            continue;
        }
        own();
        std::uint8_t* row = pixels_->data() + std::size_t{y} * width_;
        std::fill(row, row + width_, std::uint8_t{255});
    }
    return paper;
}

void Surface::to_greys(const PageDraw& r) {
    own();
    std::vector<std::uint8_t>& px = *pixels_;
    for (const velmar_ui::fb::Rect& pic : r.valid()) {
        velmar_ui::grey::dither_photo(px.data(), px.size(), width_, pic);
    }
    velmar_ui::grey::quantise_body_outside(px.data(), px.size(), width_, r.valid());
}

std::chrono::nanoseconds Surface::levels_now() {
    const auto start = Clock::now();
    to_greys(record);
    levels_done = true;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
}

}  // namespace velmar_reader::page
