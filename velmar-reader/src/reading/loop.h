// The reading mode's state and its event loop.
//
// One Reading holds everything of the open book: the document, the view
// model, the page surface and images, the window and its frame, the panel,
// the input devices, the action queue and the hand-over hooks. Start-up
// (reading.cpp) fills it; the loop owns it from the first frame on and hands
// it to park, wake and leave (park.h) and to the long work it takes a step
// a turn (long_work/long_work.h). One thread: only the three signal flags are
// shared with the handlers.
#pragma once

#include "orvell_platform_linux/input.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reading/action_queue.h"
#include "reading/acts_wiki.h"
#include "reading/book_open.h"
#include "reading/long_work/long_work.h"
#include "reading/marks_flow.h"
#include "reading/platform.h"
#include "chapter/chapter.h"
#include "dict/shelf.h"
#include "sync/sync.h"
#include "velmar_ui/services/keyboard.h"
#include "orvell_platform_linux/input.h"
#include "page/surface.h"
#include "resident/resident.h"
#include "turn/turn.h"
#include "velmar_ui/device/hold.h"
#include "velmar_ui/device/idlework.h"
#include "velmar_ui/device/sysfs.h"
#include "velmar_ui/panel/fb.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

struct FaceWork;

using Clock = std::chrono::steady_clock;

// A touch on the glass from its down to its up, in logical pixels.
struct Touch {
    std::uint32_t x0 = 0, y0 = 0, x = 0, y = 0;
    bool on_paging_bar = false;
    bool near_wiki_step = false;
    // A light drag from the left (brightness) or right (warmth) edge.
    enum class Drag : std::uint8_t { None, Brightness, Warmth } drag = Drag::None;
    float level_at_press = 0;
    // A second finger landed: until the touch ends it is a pinch, which
    // takes nothing from either finger but the size it chose.
    bool pinched = false;
};

struct Reading {
    // ---- the book and who asked for it
    std::string book_path;
    std::optional<resident::FileStamp> book_stamp;  // the book file as it was opened
    std::optional<std::string> open_from, open_to;
    std::string open_kind;
    std::unique_ptr<OpenedBook> book;
    std::vector<chapter::Entry> chapters;
    std::uint32_t width = 0, height = 0;
    std::string device;  // the framebuffer path

    // ---- the launcher and the hand-over
    velmar_ui::idlework::Work work;
    std::optional<velmar_ui::hold::Hook> hook;
    std::optional<pid_t> launcher;
    std::filesystem::path panel_file, open_file, state_dir;
    velmar_ui::hold::Woke woke;
    std::optional<velmar_ui::fb::Native> held;  // the frame kept for the wake
    std::optional<std::uint64_t> sitting_started;
    std::uint64_t sitting_turns = 0;

    // ---- window, panel and input
    std::unique_ptr<ReaderPlatform> platform;
    std::optional<readerui::ReaderWindow> window;
    std::optional<ActionQueue::Share> queue;
    std::optional<velmar_ui::fb::Framebuffer> fb;
    std::optional<orvell_platform_linux::input::Input> input;
    orvell_platform_linux::input::Inhibit inhibit;
    bool mirror_x = false, mirror_y = false;
    bool can_light_edge = false;  // the device's first capability flag
    velmar_ui::sysfs::Frontlight light;

    // ---- services of the open book
    std::filesystem::path data_dir;
    dict::Shelf shelf;
    std::optional<sync::Sync> sync;
    velmar_ui::keyboard::Keyboard keyboard;
    std::vector<std::uint8_t> card_grey;  // the page the slider's picture card is drawn from (card_page)
    WikiCard wiki;                        // the encyclopedia card and its fetch

    // ---- the page and the model
    std::unique_ptr<page::Surface> surface;
    std::unique_ptr<view::Pages> images;
    std::unique_ptr<view::View> view;

    // ---- the loop's own state between turns
    // The loop's clock: when a turn read the input, and when its upkeep
    // ran. The steady clock; a test gives a turn that takes its time.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    bool dirty = false;
    bool full_due = false;  // the next draw sends the whole frame (every pixel changed)
    std::optional<std::string> pending_park;
    std::optional<Clock::time_point> retypeset_due;
    std::optional<Clock::time_point> scrub_due;
    std::int32_t scrub_direction = 0;
    PressHold press;  // a finger held on the page
    std::optional<Clock::time_point> aa_down;
    bool aa_long = false;
    std::optional<Touch> touch;
    std::optional<std::int32_t> pinch_start;  // the finger distance at the pinch's start
    std::uint32_t pinch_step_at_start = 0;
    Clock::time_point start{};
    Clock::time_point last_battery{};
    std::int64_t last_minute = -1;
    Clock::time_point last_not_quiet{};
    std::optional<Clock::time_point> quiet_since;
    std::uint32_t turns = 0;                  // page turns of this run (the refresh rule counts them too)
    turn::Second aside;                       // the second layout's state
    std::optional<std::uint8_t> orientation;  // the last word of the orientation file
    std::optional<std::filesystem::file_time_type> orientation_mtime;
    bool tended_this_quiet = false;

    // ---- the place being read
    // Where the page last turned or jumped to starts: every relayout
    // (typography, margins, the panel's shape) shows the page holding it,
    // however many come one after another, until the next move. Taken
    // again when the page shown or the turns differ from what the last
    // relayout left.
    struct PlaceRead {
        crengine::document::Position at;
        std::string shown;  // where the page shown then starts
        std::uint32_t turns = 0;
    };
    std::optional<PlaceRead> place_read;

    // ---- the count of a book opened at its first page, or laid out again
    // The rest of the book is counted in steps between the loop's turns
    // (count_more); until it is, the page's number and its share of the
    // book are not known, and only the engine's position of the page shown
    // is saved (save_page).
    bool counting = false;
    // That position at the first frame, or the one saved since: the place
    // is saved during the count only when the reader moved from it (the
    // open itself saved nothing new).
    std::string place_kept;
    Clock::time_point count_began{};
    std::string title, language;  // the book's, for the contents' line once counted
    // The start's words for the line its count ends with ("opening at the
    // beginning" or "resuming where it was left"); empty once said.
    std::string start_words;
    std::uint32_t count_steps = 0;
    std::uint64_t count_longest_ms = 0;  // what a key or a stop waited for at most
    // A search that runs while the book is counted or its contents read
    // takes every other turn from them, so that a key waits for one or the
    // other, not for both: whether the last such turn was the search's.
    bool search_took_the_turn = false;

    // ---- the book's contents, once it is counted
    // The contents and the page list, each entry placed on its page, read
    // in steps between the loop's turns (learn_some); until they are whole
    // the bands name the book and the view holds no contents, and the
    // start's end follows them (end_some).
    std::optional<Learning> learning;
    // The start's own lines of the contents (the book's title and its
    // contents, its annotations) are still to be said: a relayout that came
    // before they were whole says them with its own.
    bool contents_lines_owed = true;
    // The start's end (the cache entry, the sleep faces, progress sync),
    // a part a turn once the contents are whole: the next part, none once
    // done or before the contents are whole; whether it is done.
    std::optional<std::uint8_t> ending;
    bool ended = false;
    std::uint64_t ending_longest_ms = 0;
    const char* ending_longest_part = "";
    // The sleep face and Home's record, a part a turn while the start ends
    // (none before its first part or once written), and whether they are
    // written: a park or a leave before then makes them whole at once.
    std::shared_ptr<FaceWork> face_work;
    bool face_written = false;
    // The cache entry's parts beyond its first (it goes a part a turn too).
    std::uint32_t ending_cache_parts = 0;
    // The sleep face's parts beyond its last.
    std::uint32_t ending_face_parts = 0;
    // The start's end's powered-off face, composed on a thread of its own
    // at the idle priority, so that on one core a key never waits for it;
    // the start's end waits for it before its last part, and a park or a
    // leave before making its own (settle_off_face).
    std::optional<std::jthread> off_face;
    std::shared_ptr<OffFaceDone> off_face_done;

    // ---- a relayout, a jump, the way back, while the book is counted
    std::optional<Relaying> relaying;
    std::optional<PendingJump> jump;
    // The way back after a jump, kept as a place while its page's number
    // is not known (in a count): the band offers it once the book is
    // counted and its contents placed.
    std::optional<crengine::document::Position> back_place;
};

// What ended the loop: the process's exit status.
int run_loop(Reading& r);
// One turn of the loop; with `wait` it ends in the loop's wait. The exit
// status when the reader ends.
std::optional<int> one_turn(Reading& r, bool wait);
// The idle-work lock could not be taken back after a quiet wait: the
// reader ends at once with status 1, without the leave, but only after the
// position and the sitting are stored.
int lost_lock(Reading& r, const orvell_platform::Error& error);
// One input event, as the loop routes it; the exit status when it ends the
// reader (Home or the power key without a launcher).
std::optional<int> handle_event(Reading& r, orvell_platform_linux::input::Event e);

// Renders the window into the frame and sends what changed to the panel:
// a flashing full update when `full`, else a partial one of what changed.
// Waits for the update when asked. The update's marker, or none when
// nothing changed.
std::optional<std::uint32_t> draw(Reading& r, bool full, bool wait = false);

// Publishes the page and the view (only when the window's page image is
// stale, unless `publish`), then draws.
void show_page(Reading& r, bool full = false, bool publish = true);

// The page's marks for the current page, as the turns refresh them.
std::function<void()> marks_refresh(Reading& r);

// One page forward (or back), drawn and logged.
void turn_page(Reading& r, bool backward);

// A touch's raw point as a logical pixel of the panel.
std::pair<std::uint32_t, std::uint32_t> logical_point(const Reading& r, std::int32_t raw_x, std::int32_t raw_y);

// The swipe of the loop's touches: 1 up, -1 down, 0 none (under
// gesture::kSwipeTravel pixels of vertical travel, or more horizontal than
// vertical).
int vertical_swipe(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1);

// The wait's length and the loop's first reason not to be quiet.
struct WaitPlan {
    int ms = 60000;
    const char* not_quiet = nullptr;  // none: quiet
};
struct WaitFacts {
    bool park_pending = false, dirty = false, searching = false, fetching = false;
    std::optional<int> scrub_left_ms{}, hold_left_ms{};
    bool follows_orientation = false, clock_shown = false, animating = false;
    std::optional<int> timer_ms{}, retypeset_ms{};
    bool long_work = false;  // the count, the contents or the start's end goes on
    // The start's end waits for its powered-off face's thread, whose end
    // wakes the wait: nothing to do meanwhile, but not quiet either.
    bool composing = false;
};
WaitPlan plan_wait(const WaitFacts& f);

// Acts on one queued action (acts.cpp); the exit status when the action
// ended the reader (Back without a launcher).
std::optional<int> act(Reading& r, const Act& a);

}  // namespace velmar_reader::app
