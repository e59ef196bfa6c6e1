#include "reading/long_work/long_work.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/way_out.h"
#include "reading/face_flow.h"
#include "reading/leaving.h"
#include "reading/loop.h"
#include "reading/sync_offer.h"
#include "reading/page_publish.h"
#include "reading/signals.h"
#include "say.h"
#include "orvell_records/kosync.h"
#include "orvell_records/openkind.h"
#include "view/publish.h"

namespace velmar_reader::app {

namespace {

// How the open's pull waits for its helper: with the page already on the
// glass, so a signal (a stop, a park) or a finger or key on the device gives
// the pull up. Neither is taken here: the loop's first turn reads them as
// it reads any other, so the tap acts on the page where it stands and the
// stop leaves at once.
sync::Sync::Waiter pull_waiter(Reading& r) {
    return [&r](std::span<pollfd> helper, int timeout_ms) -> std::optional<std::string> {
        std::vector<pollfd> fds(helper.begin(), helper.end());
        const std::size_t own = fds.size();
        open_signals();
        if (const int wake = signal_wake_fd(); wake >= 0) fds.push_back({wake, POLLIN, 0});
        const std::size_t signals_end = fds.size();
        if (r.input) {
            for (const auto& d : r.input->devices())
                if (d.fd.valid() &&
                    (d.touchscreen || d.home_key || d.power_key || d.page_turner || d.keyboard || d.page_keys))
                    fds.push_back({d.fd.get(), POLLIN, 0});
        }
        if (orvell_platform_linux::way_out::begun()) return std::string("asked to stop");
        if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) return std::nullopt;
        for (std::size_t i = own; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            return std::string(i < signals_end ? "a signal came" : "the device was touched");
        }
        return std::nullopt;
    };
}

// The tests' hold on the face's thread, taken once as the thread starts.
std::mutex hold_mutex;
std::function<void()> hold_for_tests;

std::function<void()> test_hold() {
    std::lock_guard lock(hold_mutex);
    return hold_for_tests;
}

// The start's end's last part, which needs the face made, comes once its
// three before are done.
constexpr std::uint8_t kLastPart = 3;

}  // namespace

void OffFaceDone::mark() {
    made.store(true, std::memory_order_release);
    if (ready.valid()) {
        const std::uint64_t one = 1;
        // An eventfd refuses a write only at a count near 2^64: the one
        // write a face makes always goes.
        (void)!::write(ready.get(), &one, sizeof one);
    }
}

bool awaiting_off_face(const Reading& r) {
    return r.ending && *r.ending >= kLastPart && r.off_face_done &&
           !r.off_face_done->made.load(std::memory_order_acquire) && r.off_face_done->ready.valid();
}

int off_face_ready(const Reading& r) { return r.off_face_done ? r.off_face_done->ready.get() : -1; }

void hold_off_face_for_tests(std::function<void()> hold) {
    std::lock_guard lock(hold_mutex);
    hold_for_tests = std::move(hold);
}

bool end_some(Reading& r) {
    if (!r.ending) return false;
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    const auto began = Clock::now();
    const auto part_done = [&](const char* what) {
        if (const auto took = ms_since(began); took >= r.ending_longest_ms) {
            r.ending_longest_ms = took;
            r.ending_longest_part = what;
        }
    };
    switch (*r.ending) {
        case 0: {
            // The engine's cache, a count step's time a turn: a big book's
            // entry is tens of megabytes, a second's work on one core.
            const auto cached = doc.finish_cache_part(std::chrono::milliseconds(book::kCountStepMs));
            if (cached && !*cached) {
                part_done("the cache entry");
                ++r.ending_cache_parts;
                return true;
            }
            if (!cached)
                say("the engine could not finish this book's cache entry: " + cached.error().text() +
                    ". The book is open and correct; the next open of it is a cold one.");
            else if (**cached)
                say("this open read " + r.book_path + " back out of the engine's cache rather than parsing it");
            else if (doc.cache_written().value_or(false))
                say("this open parsed " + r.book_path +
                    ", and its cache entry is written, so the next open of it is a warm one");
            else
                say("this open parsed " + r.book_path +
                    ", and the engine keeps no cache entry for it, so the next open of it parses it again");
            part_done("the cache entry");
            break;
        }
        case 1: {
            // The sleep face and Home's record, with the covers they show:
            // each cover is a picture decoded and scaled, the face's some
            // 60 ms on one slow core, so each has a turn of its own. A park
            // or a leave may have made them already.
            if (r.face_written) {
                part_done("the sleep face, made before");
                break;
            }
            if (orvell_records::openkind::Kind::parse(r.open_kind) == orvell_records::openkind::Kind::Document) {
                write_face(doc, r.book_path, *r.window, v, r.data_dir, r.state_dir, true, false);
                r.face_written = true;
                part_done("the sleep face");
                break;
            }
            if (!r.face_work) {
                r.face_work = std::make_shared<FaceWork>(begin_face(r.book_path, v, r.data_dir, r.state_dir));
                part_done("the sleep face's facts");
                ++r.ending_face_parts;
                return true;
            }
            const FacePart part = face_part(*r.face_work, doc, *r.window, v, r.data_dir, r.state_dir);
            part_done(part.what);
            if (part.more) {
                ++r.ending_face_parts;
                return true;
            }
            r.face_work.reset();
            r.face_written = true;
            break;
        }
        case 2: {
            // The powered-off face, a quarter of a second's composing on one
            // slow core, on a thread of its own that yields to the loop. A
            // stop that comes while it is composed leaves it to the way out,
            // which makes it in the stop's time.
            auto done = std::make_shared<OffFaceDone>();
            done->ready.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            if (!done->ready.valid())
                say("the loop cannot sleep while the powered-off face is composed: no eventfd (" +
                    orvell_platform::os_error_text(errno) + "), so it looks for the face's end at every turn");
            r.off_face_done = done;
            r.off_face.emplace([data = r.data_dir, state = r.state_dir, done, hold = test_hold()] {
                if (hold) hold();
                sched_param idle{};
                if (const int refused = ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &idle); refused != 0)
                    say("the powered-off face is composed at the loop's own priority: the kernel would not idle its "
                        "thread (" +
                        orvell_platform::os_error_text(refused) + ")");
                prerender_off_face(data, state, "after the first frame", fs::path(velmar_ui::face::home_prefs),
                                   fs::path(velmar_ui::face::sleep_pictures),
                                   [] { return orvell_platform_linux::way_out::begun(); });
                done->mark();
            });
            part_done("the powered-off face's thread");
            break;
        }
        default: {
            // The powered-off face made first: the start's end is whole
            // only with it.
            if (r.off_face_done && !r.off_face_done->made.load(std::memory_order_acquire)) return true;
            settle_off_face(r);
            // Progress sync on every open (only its pull needs an account).
            r.sync.emplace(
                sync::Sync::open(orvell_platform::kCardRoot, r.data_dir, orvell_records::kosync::scratch_dir()));
            const std::uint32_t page_before_sync = v.place.page;
            const auto measure = view::window_measure(*r.window);
            start_sync(*r.sync, doc, r.book_path, r.book->pages, v, pull_waiter(r),
                       [&measure](std::string_view text) { return measure(text, false); });
            update_where(v, doc, r.chapters);
            if (v.place.page != page_before_sync || v.question) {
                if (v.place.page != page_before_sync) (void)r.surface->render_timed(doc);
                show_page(r);
            }
            part_done("progress sync");
            say("the start's end went in " + std::to_string(*r.ending + 1 + r.ending_cache_parts + r.ending_face_parts) +
                " part(s) between the loop's turns, the longest " + std::to_string(r.ending_longest_ms) + " ms (" +
                r.ending_longest_part + ")");
            r.ending.reset();
            r.ended = true;
            return false;
        }
    }
    ++*r.ending;
    return true;
}

void settle_off_face(Reading& r) {
    // Joined before its descriptor goes: the thread marks it last.
    r.off_face.reset();
    r.off_face_done.reset();
}

}  // namespace velmar_reader::app
