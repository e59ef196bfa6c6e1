// The session's time page: the zone list and setting the clock.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/clock.h"

extern char** environ;

namespace velmar_ui::clock {

namespace text = orvell_platform::text;
namespace log = orvell_platform_linux::log;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::UniqueFd;

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t wrap(std::int64_t v, std::int64_t step, std::int64_t n) {
    // step % n first, so an extreme step cannot overflow.
    return ((v % n + step % n) % n + n) % n;
}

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
    std::vector<std::string> out;
    for (const Zone& z : zones) {
        std::string_view a = z.area();
        bool seen = false;
        for (const auto& known : out) seen = seen || known == a;
        if (!seen) out.emplace_back(a);
    }
    return out;
}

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
        bool selected = chosen && chosen->area() == a;
        rows.push_back(Row{std::move(a), {}, selected});
    }
    return rows;
}

std::uint32_t Page::page_count() const {
    const std::size_t n = list(std::nullopt).size();
    const std::size_t pages = (n + rows_per_page - 1) / rows_per_page;
    return pages == 0 ? 1 : static_cast<std::uint32_t>(pages);
}

void Page::turn_to(std::uint32_t number) { page = std::min(number, page_count() - 1); }

std::vector<Row> Page::rows(std::int64_t t) {
    turn_to(page);
    std::vector<Row> all = list(t);
    const std::size_t first = std::size_t{page} * rows_per_page;
    std::vector<Row> out;
    for (std::size_t i = first; i < all.size() && i < first + rows_per_page; ++i) out.push_back(std::move(all[i]));
    return out;
}

void Page::show_chosen() {
    const Zone* chosen = find_zone(zones, zone);
    if (!chosen) {
        area.clear();
        page = 0;
        return;
    }
    area = std::string(chosen->area());
    auto in_area = zones_in(zones, area);
    std::size_t position = 0;
    while (position < in_area.size() && in_area[position] != chosen) ++position;
    page = static_cast<std::uint32_t>(position / rows_per_page);
}

bool picked(Page& page, std::uint32_t row) {
    const std::uint64_t i = std::uint64_t{row} + std::uint64_t{page.page} * rows_per_page;
    if (!page.area.empty()) {
        auto in_area = zones_in(page.zones, page.area);
        if (i < in_area.size()) {
            page.zone = in_area[i]->name;
            return true;
        }
        log::say("velmar-launcher2: clock: no zone at row " + std::to_string(i));
        return false;
    }
    auto areas = page.areas();
    if (i >= areas.size()) {
        log::say("velmar-launcher2: clock: no region at row " + std::to_string(i));
        return false;
    }
    auto in_area = zones_in(page.zones, areas[i]);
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
    SetTime st;
    st.days = floor_div(local_seconds, 86400);
    const std::int64_t rem = local_seconds - st.days * 86400;
    st.hour = rem / 3600;
    st.minute = rem % 3600 / 60;
    return st;
}

void SetTime::add_hours(std::int64_t step) { hour = wrap(hour, step, 24); }

void SetTime::add_minutes(std::int64_t step) { minute = wrap(minute, step, 60); }

Civil SetTime::civil() const { return civil_from_epoch(local_seconds()); }

// ---- setting the clock ------------------------------------------------------------

void Page::set_pending(SetStep step) {
    pending = std::move(step);
    status.clear();
}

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
    const char32_t first = text::decode_utf8(line, i);
    std::string first_text;
    text::append_utf8(first_text, first);
    std::string out = text::upper(first_text);
    out.append(line.substr(i));
    const char last = out.back();
    if (last != '.' && last != '!' && last != '?') out += '.';
    return out;
}

void finish_set_time(Page& page, bool ok, std::string_view message) {
    SetStep step = std::exchange(page.pending, SetStep{});
    if (std::holds_alternative<DateStep>(step)) {
        if (ok)
            page.next = HwclockStep{};
        else
            page.status = tool_message(message);
    } else if (std::holds_alternative<HwclockStep>(step)) {
        page.status = ok ? std::string(time_set_text)
                         : "The time is set, but it will not be kept when this device is switched off. " +
                               tool_message(message);
    } else {
        log::say("velmar-launcher2: clock: a program finished that nothing had started");
    }
}

Result<Tool> run_tool(const std::filesystem::path& program, const std::vector<std::string>& args) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return orvell_platform::fail_errno(errno, "cannot start " + program.string());
    UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return orvell_platform::fail_errno(errno, "cannot start " + program.string());
    UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);

    // The program starts with no blocked signals and SIGPIPE at its default,
    // whatever the caller's loop has set up for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_text;
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return orvell_platform::fail_errno(rc, "cannot start " + program.string());

    Tool tool;
    tool.pid = pid;
    tool.program = program.string();
    tool.out = std::move(out_read);
    tool.err = std::move(err_read);
    return tool;
}

ToolEnd collect(Tool& tool, std::chrono::milliseconds limit) {
    using clock_type = std::chrono::steady_clock;
    const auto deadline = clock_type::now() + limit;
    constexpr std::size_t keep = 64 * 1024;  // a complaint longer than this is cut
    std::string err;
    char buf[4096];

    auto remaining_ms = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
        return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
    };

    // Read both pipes to their ends (the output is only drained, so the
    // program never blocks on a full pipe).
    while ((tool.out.valid() || tool.err.valid()) && clock_type::now() < deadline) {
        pollfd fds[2];
        nfds_t n = 0;
        if (tool.out.valid()) fds[n++] = {tool.out.get(), POLLIN, 0};
        if (tool.err.valid()) fds[n++] = {tool.err.get(), POLLIN, 0};
        int ready = ::poll(fds, n, remaining_ms());
        if (ready < 0 && errno != EINTR) break;
        for (nfds_t k = 0; k < n; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            bool is_err = tool.err.valid() && fds[k].fd == tool.err.get();
            if (got <= 0) {
                (is_err ? tool.err : tool.out).reset();
            } else if (is_err && err.size() < keep) {
                err.append(buf, std::min(static_cast<std::size_t>(got), keep - err.size()));
            }
        }
    }

    int status = 0;
    bool ended = false;
    while (tool.pid > 0) {
        pid_t r = ::waitpid(tool.pid, &status, WNOHANG);
        if (r == tool.pid) {
            ended = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (clock_type::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ToolEnd end;
    if (!ended && tool.pid > 0) {
        ::kill(tool.pid, SIGKILL);
        while (::waitpid(tool.pid, &status, 0) < 0 && errno == EINTR) {
        }
        tool.pid = -1;
        tool.out.reset();
        tool.err.reset();
        end.message = tool.program + " did not finish within " + std::to_string(limit.count()) +
                      " ms and was stopped";
        return end;
    }
    tool.pid = -1;
    tool.out.reset();
    tool.err.reset();
    end.ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    end.message = text::lossy_utf8(err);
    return end;
}

std::int64_t set_time_instant(const Page& page, std::int64_t now) {
    const std::int64_t local = page.set_time.local_seconds();
    const std::int64_t o1 = page.offset(now);
    const std::int64_t o2 = page.offset(local - o1);
    return local - o2;
}

std::optional<Tool> start_set_time(Page& page, std::int64_t now, const std::filesystem::path& program) {
    std::string when = date_text(set_time_instant(page, now));
    page.set_pending(DateStep{when});
    auto tool = run_tool(program, {"-u", "-s", when});
    if (!tool) {
        finish_set_time(page, false, tool.error().text());
        return std::nullopt;
    }
    return std::move(*tool);
}

std::optional<Tool> start_next(Page& page, const std::filesystem::path& program) {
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
