// The session's time page: the zone list and setting the clock.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/device/clock.h"

namespace velmar_ui::clock {

namespace text = orvell_platform::text;
namespace log = orvell_platform_linux::log;
using orvell_platform::Error;
using orvell_platform::Result;

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Brings the sum into 0 to n - 1 in both directions. With n at 24, 23 and a step of 1 give 0,
// while 0 and a step of -1 give -1, then 23.
std::int64_t wrap(std::int64_t v, std::int64_t step, std::int64_t n) {
    // step % n first, so an extreme step cannot overflow.
    return ((v % n + step % n) % n + n) % n;
}

// The pointers lead into the given vector and hold only while it is unchanged. Table order is
// kept, and picked relies on it to match a row with its zone.
std::vector<const Zone*> zones_in(const std::vector<Zone>& zones, std::string_view area) {
    std::vector<const Zone*> out;
    for (const Zone& z : zones)
        if (z.area() == area) out.push_back(&z);
    return out;
}

const Zone* find_zone(const std::vector<Zone>& zones, std::string_view name) {
    for (const Zone& z : zones)
        if (z.name == name) return &z;
    return nullptr;
}

}  // namespace

// ---- the zone list --------------------------------------------------------------

std::vector<std::string> Page::areas() const {
    // Lists each area once, in the order of its first zone. The row numbers of the area list are
    // indexes into this result.
    std::vector<std::string> out;
    for (const Zone& z : zones) {
        std::string_view a = z.area();
        bool seen = false;
        for (const auto& known : out) seen = seen || known == a;
        if (!seen) out.emplace_back(a);
    }
    return out;
}

// Shows two levels: the areas while area is empty, otherwise the zones of that area. Without an
// instant the standard offsets are shown, which is enough for page_count, as it needs only the
// number of rows.
std::vector<Row> Page::list(std::optional<std::int64_t> t) const {
    std::vector<Row> rows;
    if (!area.empty()) {
        for (const Zone* z : zones_in(zones, area)) {
            std::int64_t off = t ? offset_at(z->rule, *t) : z->rule.std;
            rows.push_back(Row{z->label(), offset_text(off), z->name == zone});
        }
        return rows;
    }
    const Zone* chosen = find_zone(zones, zone);
    for (auto& a : areas()) {
        // Worked out before the move on the next line empties a.
        bool selected = chosen && chosen->area() == a;
        rows.push_back(Row{std::move(a), {}, selected});
    }
    return rows;
}

std::uint32_t Page::page_count() const {
    const std::size_t n = list(std::nullopt).size();
    // Rounds up so that a part-filled last page counts. An empty list still has one page, which
    // keeps the subtraction in turn_to from wrapping below zero.
    const std::size_t pages = (n + rows_per_page - 1) / rows_per_page;
    return pages == 0 ? 1 : static_cast<std::uint32_t>(pages);
}

void Page::turn_to(std::uint32_t number) { page = std::min(number, page_count() - 1); }

std::vector<Row> Page::rows(std::int64_t t) {
    // The list may have become shorter since page was set, so the number is brought back into
    // range first.
    turn_to(page);
    std::vector<Row> all = list(t);
    const std::size_t first = std::size_t{page} * rows_per_page;
    std::vector<Row> out;
    for (std::size_t i = first; i < all.size() && i < first + rows_per_page; ++i) out.push_back(std::move(all[i]));
    return out;
}

// Opens the list at the page that holds the chosen zone, or at the first page of areas when the
// choice is empty or unknown.
void Page::show_chosen() {
    const Zone* chosen = find_zone(zones, zone);
    if (!chosen) {
        area.clear();
        page = 0;
        return;
    }
    area = std::string(chosen->area());
    auto in_area = zones_in(zones, area);
    // Comparing pointers works because chosen and in_area both point into the same zones vector.
    std::size_t position = 0;
    while (position < in_area.size() && in_area[position] != chosen) ++position;
    page = static_cast<std::uint32_t>(position / rows_per_page);
}

// Returns true only when a zone was chosen; opening an area or hitting an empty row returns false.
// The row counts from the top of the current page.
bool picked(Page& page, std::uint32_t row) {
    const std::uint64_t i = std::uint64_t{row} + std::uint64_t{page.page} * rows_per_page;
    if (!page.area.empty()) {
        auto in_area = zones_in(page.zones, page.area);
        if (i < in_area.size()) {
            page.zone = in_area[i]->name;
            return true;
        }
        log::say(orvell_platform_linux::log::prefix() + "clock: no zone at row " + std::to_string(i));
        return false;
    }
    auto areas = page.areas();
    if (i >= areas.size()) {
        log::say(orvell_platform_linux::log::prefix() + "clock: no region at row " + std::to_string(i));
        return false;
    }
    auto in_area = zones_in(page.zones, areas[i]);
    // An area with a single zone, such as UTC or Arctic, is chosen at once instead of opening a
    // list of one row.
    if (in_area.size() == 1) {
        page.zone = in_area.front()->name;
        return true;
    }
    page.area = areas[i];
    page.page = 0;
    return false;
}

// ---- the hand-set time ------------------------------------------------------------

SetTime SetTime::from_seconds(std::int64_t local_seconds) {
    // Keeps whole days, hours and minutes and drops the seconds. Rounding the days down keeps the
    // hour and minute from going negative before 1970.
    SetTime st;
    st.days = floor_div(local_seconds, 86400);
    const std::int64_t rem = local_seconds - st.days * 86400;
    st.hour = rem / 3600;
    st.minute = rem % 3600 / 60;
    return st;
}

// The hour turns round within the same day: 23 and one step up gives 0 while days stays as it was.
// Minutes likewise leave the hour alone.
void SetTime::add_hours(std::int64_t step) { hour = wrap(hour, step, 24); }

void SetTime::add_minutes(std::int64_t step) { minute = wrap(minute, step, 60); }

Civil SetTime::civil() const { return civil_from_epoch(local_seconds()); }

// ---- setting the clock ------------------------------------------------------------

void Page::set_pending(SetStep step) {
    // Clearing status keeps the message of an earlier attempt from standing beside a new one.
    pending = std::move(step);
    status.clear();
}

// Makes a sentence from the first line that is not blank: "date: invalid date" becomes "Date:
// invalid date." Only the end mark is added when the line has none of its own.
std::string tool_message(std::string_view message) {
    std::string_view line;
    while (!message.empty()) {
        auto nl = message.find('\n');
        std::string_view candidate = text::trim(message.substr(0, nl));
        message = nl == std::string_view::npos ? std::string_view{} : message.substr(nl + 1);
        if (!candidate.empty()) {
            line = candidate;
            break;
        }
    }
    if (line.empty()) return "The time could not be set, and nothing said why.";
    std::size_t i = 0;
    // Takes a whole UTF-8 character, not a byte, so a first letter outside ASCII is not split.
    const char32_t first = text::decode_utf8(line, i);
    std::string first_text;
    text::append_utf8(first_text, first);
    std::string out = text::upper(first_text);
    out.append(line.substr(i));
    const char last = out.back();
    if (last != '.' && last != '!' && last != '?') out += '.';
    return out;
}

// Moves the two-step sequence on. A finished DateStep queues HwclockStep in next for start_next to
// run; a failure there ends the sequence with a message. The result is matched to pending, so that
// must be set before a program starts.
void finish_set_time(Page& page, bool ok, std::string_view message) {
    SetStep step = std::exchange(page.pending, SetStep{});
    if (std::holds_alternative<DateStep>(step)) {
        if (ok)
            page.next = HwclockStep{};
        else
            page.status = tool_message(message);
    } else if (std::holds_alternative<HwclockStep>(step)) {
        page.status =
            ok ? std::string(time_set_text)
               : "The time is set, but it will not be kept when this device is switched off. " + tool_message(message);
    } else {
        log::say(orvell_platform_linux::log::prefix() + "clock: a program finished that nothing had started");
    }
}

Result<Tool> run_tool(const std::filesystem::path& program, const std::vector<std::string>& args) {
    namespace child = orvell_platform_linux::child;
    child::Command plan;
    plan.argv.push_back(program.string());
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    // Normal output is dropped; only the error output is kept, as it supplies the message for the
    // user.
    plan.out = child::Stream::Null;
    plan.err = child::Stream::Capture;
    plan.output_limit = 64 * 1024;  // a complaint longer than this is cut
    auto started = child::start(plan);
    if (!started) return std::unexpected(started.error());
    return Tool{program.string(), std::move(*started)};
}

// Waits for the program to end or the limit to pass. On timeout the whole process group is killed
// and the child is waited for, so neither helpers nor a zombie remain.
ToolEnd collect(Tool& tool, std::chrono::milliseconds limit) {
    using clock_type = std::chrono::steady_clock;
    const auto deadline = clock_type::now() + limit;
    ToolEnd end;
    while (tool.child.running()) {
        if (auto done = tool.child.pump()) {
            end.ok = done->succeeded();
            end.message = text::lossy_utf8(done->err);
            return end;
        }
        const auto now = clock_type::now();
        if (now >= deadline) {
            tool.child.signal_group(SIGKILL);
            (void)tool.child.wait();
            end.message =
                tool.program + " did not finish within " + std::to_string(limit.count()) + " ms and was stopped";
            return end;
        }
        std::vector<pollfd> fds;
        for (const auto& w : tool.child.descriptors()) fds.push_back({w.fd, w.events, 0});
        // Sleeps one second at most, and less if the limit or the child's own deadline comes
        // sooner.
        auto wake = std::min(deadline, now + std::chrono::seconds(1));
        if (auto own = tool.child.deadline()) wake = std::min(wake, *own);
        // Rounded up, as a remainder under one millisecond would otherwise become 0 and make the
        // loop spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 0)));
    }
    return end;
}

// The offset depends on the instant being sought, so it is guessed from now and then looked up
// again near the result. In New York in January, setting 12:00 on 1 July first gives 17:00 UTC
// with -18000; the offset there is -14400, so the answer is 16:00 UTC.
std::int64_t set_time_instant(const Page& page, std::int64_t now) {
    const std::int64_t local = page.set_time.local_seconds();
    const std::int64_t o1 = page.offset(now);
    const std::int64_t o2 = page.offset(local - o1);
    return local - o2;
}

std::optional<Tool> start_set_time(Page& page, std::int64_t now, const std::filesystem::path& program) {
    std::string when = date_text(set_time_instant(page, now));
    // Set before the program starts, so that a failed start goes through finish_set_time as a
    // DateStep and leaves its reason in status.
    page.set_pending(DateStep{when});
    auto tool = run_tool(program, {"-u", "-s", when});
    if (!tool) {
        finish_set_time(page, false, tool.error().text());
        return std::nullopt;
    }
    return std::move(*tool);
}

std::optional<Tool> start_next(Page& page, const std::filesystem::path& program) {
    // Taking the step out of next means a second call starts nothing.
    SetStep next = std::exchange(page.next, SetStep{});
    if (!std::holds_alternative<HwclockStep>(next)) return std::nullopt;
    page.set_pending(HwclockStep{});
    auto tool = run_tool(program, {"-w", "-u", "-f", "/dev/rtc0"});
    if (!tool) {
        finish_set_time(page, false, tool.error().text());
        return std::nullopt;
    }
    return std::move(*tool);
}

}  // namespace velmar_ui::clock
