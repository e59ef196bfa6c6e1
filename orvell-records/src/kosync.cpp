/*
 * Shares reading progress with a sync server by way of a separate helper program, and keeps the
 * account and the last sync on disk as key=value files. run() starts the helper for one Verb with
 * the account file's path and collects its output within a time limit. parse_answer() picks the
 * status and body out of that output, and parse_progress() reads such a body. judge() weighs a
 * pulled record against the local position, and ask_body() words the question to the reader.
 */
#include "orvell_records/kosync.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "orvell_platform/files.h"
#include "orvell_platform/lifecycle.h"
#include "orvell_platform/number.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::kosync {

namespace text = orvell_platform::text;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::os_error_text;
using orvell_platform::UniqueFd;

namespace {

void say(const std::string& sentence) { orvell_platform_linux::log::say("velmar-linux: sync: " + sentence); }

// Lines split at "\n", a "\r" before it belonging to the line end.
template <class F>
void each_line(std::string_view s, F&& f) {
    // Numbers start at 1, and a final "\n" adds no empty line: "a\r\n\nb" gives 1 "a", 2 "", 3
    // "b". An empty text makes no call at all.
    std::size_t pos = 0, number = 0;
    while (pos < s.size()) {
        const std::size_t nl = s.find('\n', pos);
        std::string_view line = s.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl == std::string_view::npos ? s.size() : nl + 1;
        f(++number, line);
    }
}

// Cuts down and does not round, so 0.99996 gives 0.9999 and an unfinished book does not become 1.
// NaN and the infinities give 0, as clamp() could not bring a NaN into range.
double four_decimals(double x) {
    if (!std::isfinite(x)) return 0;
    x = std::clamp(x, 0.0, 1.0);
    return std::floor(x * 10000) / 10000;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool has_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (is_control(text::decode_utf8(s, i))) return true;
    }
    return false;
}

std::string side_file_of(const std::filesystem::path& path) {
    std::filesystem::path side = path;
    side.replace_extension("state.new");
    return side.string();
}

}  // namespace

std::string_view name(Pulled verdict) noexcept {
    switch (verdict) {
        case Pulled::Unknown:
            return "Unknown";
        case Pulled::Ours:
            return "Ours";
        case Pulled::Same:
            return "Same";
        case Pulled::Behind:
            return "Behind";
        case Pulled::Declined:
            return "Declined";
        case Pulled::Ahead:
            return "Ahead";
    }
    return "Unknown";
}

std::string_view word(Verb verb) noexcept {
    switch (verb) {
        case Verb::Register:
            return "register";
        case Verb::Auth:
            return "auth";
        case Verb::Push:
            return "push";
        case Verb::Pull:
            return "pull";
    }
    return "pull";
}

// ---- paths and names ------------------------------------------------------

std::filesystem::path dir(const std::filesystem::path& base) {
    return orvell_platform::SharedStorage::from_env().sync_dir(base / "velmar-linux" / "launcher");
}
std::filesystem::path account_path(const std::filesystem::path& base) { return dir(base) / "sync.conf"; }
std::filesystem::path state_path(const std::filesystem::path& base) { return dir(base) / "sync.state"; }
std::filesystem::path scratch_dir() { return orvell_platform::RuntimePaths::from_env().sync_run_dir; }

std::string device_name() {
    const char* file = std::getenv("VELMAR_NAME_FILE");
    return device_name_from(file ? file : "/usr/share/velmar-linux/os-name");
}

// A missing, unreadable or blank file ends in the same fallback name, so the result is never
// empty.
std::string device_name_from(const std::filesystem::path& path) {
    auto content = orvell_platform::files::read_whole(path, 1u << 16);
    if (!content) return "a reader";
    const std::string_view name = text::trim(*content);
    return name.empty() ? std::string("a reader") : std::string(name);
}

std::filesystem::path helper() {
    const char* set = std::getenv("VELMAR_SYNC");
    return set ? std::filesystem::path(set) : std::filesystem::path("/usr/sbin/velmar-sync");
}

// ---- files ----------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> pairs(std::string_view s) {
    // Pairs keep the file's order and its duplicates, so the caller decides which one wins. The
    // first = splits: "a=b=c" gives key "a" and value "b=c". A # makes a comment only at the start
    // of a line; further on it is part of the value.
    std::vector<std::pair<std::string, std::string>> out;
    each_line(s, [&](std::size_t number, std::string_view line) {
        line = text::trim(line);
        if (line.empty() || line.front() == '#') return;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            // The line may be a mistyped key with its secret: say where, not what.
            say("line " + std::to_string(number) + " has no = in it - ignored");
            return;
        }
        out.emplace_back(text::trim(line.substr(0, eq)), text::trim(line.substr(eq + 1)));
    });
    return out;
}

// A later line for the same key overrides an earlier one, and an absent key leaves the default. An
// empty server= is passed over, so the address held until then stays.
Account Account::parse(std::string_view s) {
    Account a;
    for (auto& [key, value] : pairs(s)) {
        if (key == "server") {
            if (!value.empty()) a.server = std::move(value);
        } else if (key == "username") {
            a.username = std::move(value);
        } else if (key == "userkey") {
            a.userkey = std::move(value);
        } else if (key == "device-id") {
            a.device_id = std::move(value);
        } else if (key == "sync") {
            a.enabled = value == "on";
        } else {
            // The key alone is logged, as the value could be a secret under a mistyped key.
            say(key + "= is not a key this build knows - ignored");
        }
    }
    return a;
}

// A missing file is the plain case of no account yet and passes in silence; another failure is
// logged. Both give a default Account, so the caller cannot tell them apart.
Account Account::load_from(const std::filesystem::path& path) {
    auto content = orvell_platform::files::read_whole(path, 1u << 20);
    if (!content) {
        if (content.error().kind != ErrorKind::NotFound) {
            say("cannot read " + path.string() + ": " + content.error().message + ". Reading progress is not shared.");
        }
        return Account{};
    }
    return parse(*content);
}

// Counterpart of parse(). Values go in without escaping, one to a line, which relies on save_to()
// refusing control characters first. Blanks around a value are lost on reading, when pairs() trims
// it.
std::string Account::render() const {
    return "# velmar-linux: the reading progress sync account.\n"
           "#\n"
           "# Written by Settings, Connect over Wi-Fi, Reading progress sync. The password\n"
           "# itself is not kept, but userkey (its MD5, which the protocol sends as\n"
           "# x-auth-key) signs in to the account just as the password does: keep this\n"
           "# file private.\n"
           "server=" +
           server +
           "\n"
           "username=" +
           username +
           "\n"
           "userkey=" +
           userkey +
           "\n"
           "device-id=" +
           device_id +
           "\n"
           "sync=" +
           (enabled ? "on" : "off") + "\n";
}

Status Account::save_to(const std::filesystem::path& path) const {
    const std::filesystem::path folder = path.parent_path();
    if (folder.empty()) return fail(ErrorKind::InvalidInput, path.string() + " has no directory to write into");
    if (auto made = orvell_platform::files::make_dirs(folder, 0755); !made) {
        return fail(made.error().with_context("cannot make " + folder.string()));
    }
    // A line break in a field would start a line of its own: a username of "ann", a line break and
    // "server=b" would be read back with server b, since the later line wins.
    if (has_control(server) || has_control(username) || has_control(userkey) || has_control(device_id)) {
        return fail(ErrorKind::InvalidInput, "Account fields cannot contain control characters.");
    }
    const std::filesystem::path temp = folder / "conf.new";
    orvell_platform::files::WriteOptions options;
    options.mode = 0600;
    options.temp_path = temp;
    // write_whole() reports here the step it failed at, so that the message names the file
    // concerned, the temporary one or the final one.
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    if (auto written = orvell_platform::files::write_whole(path, render(), options, &step); !written) {
        if (step == orvell_platform::files::WriteStep::Rename) {
            return fail(written.error().with_context("cannot put " + path.string() + " in place"));
        }
        return fail(written.error().with_context("cannot write " + temp.string()));
    }
    return {};
}

// Nothing is returned: a failure is logged and dropped, and the caller goes on.
// LastSync::load_from() reads the same three keys back, and takes only "yes" as ok.
void LastSync::save_to(const std::filesystem::path& path) const {
    const std::filesystem::path folder = path.parent_path();
    if (folder.empty()) return;
    if (auto made = orvell_platform::files::make_dirs(folder, 0755); !made) {
        say("cannot make " + folder.string() + ": " + made.error().message);
        return;
    }
    const std::string side = side_file_of(path);
    const std::string content =
        "# velmar-linux: when this device last talked to the sync server.\nat=" + std::to_string(at) +
        "\nwhat=" + what + "\nok=" + (ok ? "yes" : "no") + "\n";
    orvell_platform::files::WriteOptions options;
    options.temp_path = side;
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    if (auto written = orvell_platform::files::write_whole(path, content, options, &step); !written) {
        if (step == orvell_platform::files::WriteStep::Rename) {
            say("cannot put " + path.string() + " in place: " + written.error().message);
        } else {
            say("cannot write " + side + ": " + written.error().message);
        }
    }
}

// ---- the helper -----------------------------------------------------------

Result<HelperOutput> Child::collect(std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    if (!child_.running()) return fail(ErrorKind::InvalidInput, "the helper was collected already");
    const auto deadline = clock::now() + timeout;
    for (;;) {
        // Asked before the clock, so a helper that finished right at the deadline still gives its
        // output.
        if (auto done = child_.pump()) {
            HelperOutput result;
            result.standard_output = text::lossy_utf8(done->out);
            result.standard_error = text::lossy_utf8(done->err);
            // A helper that exits with a failure still yields a value, with ok false; the errors
            // of collect() are a timeout and a child collected before.
            result.ok = done->succeeded();
            return result;
        }
        const auto now = clock::now();
        if (now >= deadline) {
            // The process group is killed, so that children of the helper in it go too, and the
            // wait after it reaps the helper.
            child_.signal_group(SIGKILL);
            (void)child_.wait();
            const auto ms = timeout.count();
            const std::string bound =
                ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " milliseconds";
            return fail(ErrorKind::TimedOut, "it did not finish within " + bound + " and was stopped");
        }
        std::vector<pollfd> fds;
        for (const auto& w : child_.descriptors()) fds.push_back({w.fd, w.events, 0});
        // The sleep ends after a second at the latest, even with no event on the descriptors, so
        // that pump() and the deadline are looked at again.
        auto wake = std::min(deadline, now + std::chrono::seconds(1));
        if (auto own = child_.deadline()) wake = std::min(wake, *own);
        // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the moment came. A wake
        // time already past gives a negative number, which poll() would take as no limit, hence
        // the floor at 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 0)));
    }
}

Result<Child> spawn(const std::filesystem::path& program, const std::filesystem::path& account, Verb verb,
                    const std::vector<std::string>& args) {
    namespace child = orvell_platform_linux::child;
    child::Command plan;
    // The account travels as a path in the environment and not as an argument; args follow the
    // verb in the order given.
    plan.argv = {program.string(), std::string(word(verb))};
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = child::environment_with({"VELMAR_SYNC_ACCOUNT=" + account.string()});
    // The helper's answers are a few lines each; this bounds a runaway one.
    plan.output_limit = 4u << 20;
    auto started = child::start(plan);
    if (!started) {
        // The reason alone: run() says which helper could not start.
        const Error& e = started.error();
        if (e.os_code != 0) return fail(Error{e.kind, os_error_text(e.os_code), e.os_code});
        return fail(e);
    }
    Child helper;
    helper.child_ = std::move(*started);
    return helper;
}

// Success means that the helper ran to its end, not that it did its work: the caller still has to
// look at ok and at the answer. The error text leaves args out.
Result<HelperOutput> run(const std::filesystem::path& program, const std::filesystem::path& account, Verb verb,
                         const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    const std::string what = program.string() + " " + std::string(word(verb));
    auto child = spawn(program, account, verb, args);
    if (!child) return fail(child.error().with_context("cannot run " + what));
    auto output = child->collect(timeout);
    if (!output) return fail(output.error().with_context("cannot collect " + what));
    return output;
}

// ---- answers and records --------------------------------------------------

Answer parse_answer(std::string_view standard_output) {
    // Each line is a key, a tab and a value. The first tab splits, so further tabs stay in the
    // body, and the body has to come on one line. A key that never comes leaves its default.
    Answer answer;
    each_line(standard_output, [&](std::size_t, std::string_view line) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            if (!text::trim(line).empty()) say("answer line has no tab in it: " + text::quoted(line));
            return;
        }
        const std::string_view key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "status") {
            if (auto status = orvell_platform::number::parse_unsigned<std::uint16_t>(text::trim(value))) {
                answer.status = *status;
            } else {
                say("status " + text::quoted(value) + " is not a number");
            }
        } else if (key == "body") {
            answer.body = std::string(value);
        } else {
            say(text::quoted(key) + " is not an answer key");
        }
    });
    return answer;
}

// Only the percentage is required: an object without a numeric one, such as {}, is no progress.
// The other fields keep their defaults when absent or of another type, so one odd field does not
// lose the record.
std::optional<Progress> parse_progress(std::string_view body) {
    using nlohmann::json;
    json value;
    try {
        value = json::parse(body);
    } catch (const json::exception& e) {
        say(std::string("the server's answer is not JSON: ") + e.what());
        return std::nullopt;
    }
    if (!value.is_object()) return std::nullopt;
    const auto pct = value.find("percentage");
    if (pct == value.end() || !pct->is_number()) return std::nullopt;
    Progress p;
    p.percentage = pct->get<double>();
    auto text_of = [&](const char* key, std::string& into) {
        const auto it = value.find(key);
        if (it != value.end() && it->is_string()) into = it->get<std::string>();
    };
    text_of("document", p.document);
    text_of("progress", p.progress);
    text_of("device", p.device);
    text_of("device_id", p.device_id);
    if (const auto ts = value.find("timestamp"); ts != value.end()) {
        // The unsigned case goes first because nlohmann counts unsigned numbers as integers too,
        // and a value above INT64_MAX would wrap when read as int64_t. Such a value, a fraction or
        // a string leaves the timestamp at its default.
        if (ts->is_number_unsigned()) {
            const auto v = ts->get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(INT64_MAX)) p.timestamp = static_cast<std::int64_t>(v);
        } else if (ts->is_number_integer()) {
            p.timestamp = ts->get<std::int64_t>();
        }
    }
    return p;
}

// ---- decisions and texts --------------------------------------------------

double percent_of(std::uint32_t page, std::uint32_t pages) {
    // A share from 0 to 1, not 0 to 100: page 1 of 3 gives 0.3333, and a page past the end gives
    // 1. A count of 0 pages gives 0 in place of a division by zero.
    if (pages == 0) return 0;
    const double x = static_cast<double>(page) / static_cast<double>(pages);
    if (!std::isfinite(x)) return 0;
    return std::floor(std::min(x, 1.0) * 10000) / 10000;
}

Pulled judge(const Progress& pulled, std::string_view local_progress, double local_percentage, std::int64_t local_time,
             std::string_view device_id, std::string_view declined) {
    if (pulled.progress.empty()) return Pulled::Unknown;
    // Without an id for this device the test is skipped, or a record that has no id either would
    // pass as Ours.
    if (!device_id.empty() && device_id == pulled.device_id) return Pulled::Ours;
    if (pulled.progress == local_progress) return Pulled::Same;
    // Times decide when both are known, even against the percentage: a record of time 200 beats a
    // local 100 though fewer pages are read. Otherwise the percentages are compared after the cut
    // to four decimals that push_body() also makes, so 0.50004 against 0.5 is no advance. A tie
    // counts as Behind.
    const bool newer = (local_time > 0 && pulled.timestamp > 0)
                           ? pulled.timestamp > local_time
                           : four_decimals(pulled.percentage) > four_decimals(local_percentage);
    if (!newer) return Pulled::Behind;
    // A refusal holds for that one position; a newer record with another position is Ahead again.
    if (pulled.progress == declined) return Pulled::Declined;
    return Pulled::Ahead;
}

std::string ask_body(std::uint32_t page, std::string_view device) {
    std::string_view name = text::trim(device);
    if (name.empty()) name = "a reader";
    return "Continue from page " + std::to_string(page) + " on " + std::string(name) +
           "? Not now leaves this book where it is.";
}

std::string push_body(const Progress& progress) {
    nlohmann::json body = {
        {"device", progress.device},     {"device_id", progress.device_id},
        {"document", progress.document}, {"percentage", four_decimals(progress.percentage)},
        {"progress", progress.progress},
    };
    // Written compactly, so the body has no line breaks. Bytes that are not valid UTF-8 become
    // U+FFFD; the default handler would throw on them.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvell_records::kosync
