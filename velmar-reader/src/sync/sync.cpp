/*
 * Runs an outside helper process to fetch or send the reading position, and keeps a small record
 * per book of the position that was declined. Sync::open gathers the account, the paths and the
 * helper once; pull and start_push both ask usable and on_a_network before they do any work. A
 * pull pumps its child in a loop until it ends or is given up. A push is left running in the push
 * member, so reap_push has to be called later to collect it, delete its request file and free the
 * slot for the next one.
 */
#include "sync/sync.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include <ctime>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "orvell_formats/md5.h"
#include "orvell_records/store.h"

namespace velmar_reader::sync {

namespace kosync = orvell_records::kosync;
namespace child = orvell_platform_linux::child;
namespace text = orvell_platform::text;

namespace {

constexpr std::chrono::seconds kTurnPushEvery{60};

// The name comes from the path's text, not from the book's contents, so a book that is moved or
// renamed starts without a record.
fs::path record_file(const fs::path& dir, const fs::path& book) {
    return dir / (orvell_records::store::digest_of(book.string()) + ".sync");
}

// A user or device name inside a log line: in double quotes, with quotes,
// backslashes and control characters escaped by a backslash.
std::string escaped(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // As a signed char, a UTF-8 byte such as 0xc3 would be negative and count as below 0x20;
        // unsigned, it passes through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            static constexpr char hex[] = "0123456789abcdef";
            // A newline, 0x0a, comes out as \x0a: its high half 0 picks '0' and its low half 10
            // picks 'a', so a name cannot split the log line.
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string quoted_name(std::string_view name) { return escaped(name); }

Book Book::parse(std::string_view t) {
    Book b;
    // When declined appears twice the last one wins; an unknown key is logged and the rest is
    // still read.
    for (const auto& [key, value] : kosync::pairs(t)) {
        if (key == "declined")
            b.declined = value;
        else
            say("sync: " + key + "= is not a key this build knows - ignored");
    }
    return b;
}

Book load_book_in(const fs::path& dir, const fs::path& book) {
    const fs::path path = record_file(dir, book);
    auto body = orvell_platform::files::read_whole(path);
    if (!body) {
        // A missing file is the ordinary state of a book with nothing declined, so only other
        // errors are logged. The caller gets an empty record either way.
        if (body.error().kind != orvell_platform::ErrorKind::NotFound) {
            say("cannot read " + path.string() + ": " + body.error().text());
        }
        return {};
    }
    return Book::parse(*body);
}

void save_book_in(const fs::path& dir, const fs::path& book, const Book& record) {
    if (auto made = orvell_platform::files::make_dirs(dir); !made) {
        say("cannot make " + dir.string() + ": " + made.error().text());
        return;
    }
    const fs::path path = record_file(dir, book);
    const std::string body =
        "# velmar-linux reader: what this book's reading progress sync knows.\n"
        "# declined is the position on another device that this reader said Not now to.\n"
        "declined=" +
        record.declined + "\n";
    orvell_platform::files::WriteOptions options;
    // The temporary file lies beside the final one and so on the same filesystem; step tells which
    // stage failed and so picks the message below.
    options.temp_path = fs::path(path.string() + ".new");
    orvell_platform::files::WriteStep step{};
    if (auto w = orvell_platform::files::write_whole(path, body, options, &step); !w) {
        if (step == orvell_platform::files::WriteStep::Temporary)
            say("cannot write " + path.string() + ": " + w.error().text());
        else
            say("cannot put " + path.string() + " in place: " + w.error().text());
    }
}

bool on_a_network(const fs::path& route_file) {
    auto body = orvell_platform::files::read_whole(route_file);
    if (!body) return false;
    std::string_view rest = *body;
    // The table's first line holds the column titles, not a route.
    bool header = true;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string_view> fields;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            if (i > start) fields.push_back(line.substr(start, i - start));
        }
        // Columns 1 and 7 are the destination and the mask; both zero match every address, which
        // is the default route. A line with fewer than eight columns is passed over.
        if (fields.size() > 7 && fields[1] == "00000000" && fields[7] == "00000000") return true;
    }
    return false;
}

orvell_platform::Result<child::Child> spawn_push(const fs::path& helper, const fs::path& account,
                                                 const fs::path& request) {
    child::Command plan;
    plan.argv = {helper.string(), std::string(kosync::word(kosync::Verb::Push)), request.string()};
    plan.env = child::environment_with({"VELMAR_SYNC_ACCOUNT=" + account.string()});
    plan.out = child::Stream::Null;
    plan.err = child::Stream::Null;
    // A helper that hangs would hold back every later push: it gets the
    // same time as a pull.
    plan.time_limit = kosync::kHelperTimeout;
    return child::start(plan);
}

Sync Sync::open(const fs::path& card_root, const fs::path& data_dir, const fs::path& scratch_dir) {
    Sync s;
    s.account_path = kosync::account_path(card_root);
    s.state_path = kosync::state_path(card_root);
    s.account = kosync::Account::load_from(s.account_path);
    // The account keeps a default server when its file names none; the
    // reader shares positions only with a server the file names itself.
    s.server_named = false;
    // The last server line decides: a blank one after a filled one leaves server_named false. So
    // does an unreadable file, and usable then keeps sync off.
    if (auto text = orvell_platform::files::read_whole(s.account_path)) {
        for (const auto& [key, value] : kosync::pairs(*text)) {
            if (key == "server") s.server_named = !text::trim(value).empty();
        }
    }
    s.data_dir = data_dir;
    s.device_name = kosync::device_name();
    s.helper = kosync::helper();
    s.scratch_dir = scratch_dir;
    return s;
}

bool Sync::usable() const {
    // Without a server of the user's own, sync stays off: positions never
    // go to an address the user did not choose.
    return account.enabled && !account.username.empty() && !account.userkey.empty() && server_named &&
           !account.server.empty();
}

std::string Sync::shared_as() const {
    return "reading progress is shared as " + escaped(account.username) + " with " + account.server;
}

void Sync::note(const fs::path& state_path, bool ok, std::string_view verb) {
    const std::time_t now = std::time(nullptr);
    kosync::LastSync last;
    // std::time gives -1 when it fails, which is stored as 0.
    last.at = now < 0 ? 0 : static_cast<std::int64_t>(now);
    last.what = std::string(verb);
    last.ok = ok;
    last.save_to(state_path);
}

std::optional<kosync::Progress> Sync::pull(const fs::path& book, const Waiter& waiter) {
    // These tests come first because they are cheap, while the next step reads the book file and
    // the one after starts a process.
    if (!usable() || !on_a_network(route_file)) return std::nullopt;
    const auto digest = orvell_formats::md5::partial_of_file(book);
    if (!digest) return std::nullopt;
    // The helper is started and waited on here rather than in one blocking
    // run, so the reader can give a stalled server up: a stop, a park or a
    // touch ends the wait at once, where the helper's own limit is a minute.
    const std::string what = helper.string() + " " + std::string(kosync::word(kosync::Verb::Pull));
    child::Command plan;
    plan.argv = {helper.string(), std::string(kosync::word(kosync::Verb::Pull)), *digest};
    plan.env = child::environment_with({"VELMAR_SYNC_ACCOUNT=" + account_path.string()});
    // The helper's answers are a few lines each; this bounds a runaway one.
    plan.output_limit = 4u << 20;
    plan.time_limit = kosync::kHelperTimeout;
    auto started = child::start(plan);
    if (!started) {
        say("sync: cannot run " + what + ": " + started.error().text());
        note(state_path, false, "pull");
        return std::nullopt;
    }
    std::optional<child::Outcome> done;
    // pump gives nothing until the helper has ended, so the descriptors and the time left are
    // asked for afresh on each round.
    while (!(done = started->pump())) {
        std::vector<pollfd> fds;
        for (const auto& w : started->descriptors()) fds.push_back({w.fd, w.events, 0});
        int timeout = 1000;
        if (auto own = started->deadline()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*own - std::chrono::steady_clock::now()).count();
            // Rounding up makes 0.4 ms left a wait of 1 ms instead of a busy loop of zero waits.
            // With 2500 ms left the wait is 1000 ms and pump runs again; past the deadline it is
            // 0.
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 1000));
        }
        if (waiter) {
            if (const auto why = waiter(fds, timeout)) {
                // The signal reaches the helper's whole group, and wait then collects the child so
                // that no zombie stays behind. Nothing is noted here, so the state file keeps the
                // result of the exchange before.
                started->signal_group(SIGKILL);
                (void)started->wait();
                say("sync: the pull is given up (" + *why + "), so the book stays where it stands.");
                return std::nullopt;
            }
        } else {
            (void)::poll(fds.data(), fds.size(), timeout);
        }
    }
    // Tested ahead of succeeded, so that the log names the time limit and not whatever the helper
    // had printed by then.
    if (done->timed_out) {
        say("sync: cannot collect " + what + ": it did not finish within " +
            std::to_string(kosync::kHelperTimeout.count()) + " seconds and was stopped");
        note(state_path, false, "pull");
        return std::nullopt;
    }
    if (!done->succeeded()) {
        say("sync: " + std::string(text::trim_end(text::lossy_utf8(done->err))));
        note(state_path, false, "pull");
        return std::nullopt;
    }
    note(state_path, true, "pull");
    return kosync::parse_progress(kosync::parse_answer(text::lossy_utf8(done->out)).body);
}

bool Sync::due_on_turn(Clock::time_point now) const {
    if (!usable()) return false;
    // With no push started yet a turn is due at once; after one, 59 seconds is too early and 60 is
    // enough.
    return !last_push || now - *last_push >= kTurnPushEvery;
}

bool Sync::start_push(const fs::path& book, std::string_view position, std::uint32_t page, std::uint32_t pages,
                      Clock::time_point now) {
    if (!usable() || position.empty() || !on_a_network(route_file)) return false;
    // This has to come before the slot is tested and the request is written. A finished push still
    // holds the slot, and its request file has the same name, built from the process id, so
    // collecting it after the write would delete the new request.
    reap_push();
    // A push still running is neither replaced nor queued behind: this position is dropped and the
    // caller gets false.
    if (push) return false;
    const auto digest = orvell_formats::md5::partial_of_file(book);
    if (!digest) return false;
    kosync::Progress progress;
    progress.document = *digest;
    progress.progress = std::string(position);
    progress.percentage = kosync::percent_of(page, pages);
    progress.device = device_name;
    progress.device_id = account.device_id;
    const std::string body = kosync::push_body(progress);
    if (auto made = orvell_platform::files::make_dirs(scratch_dir); !made) {
        say("sync: cannot make " + scratch_dir.string() + ": " + made.error().text());
        return false;
    }
    const fs::path request = scratch_dir / (std::to_string(::getpid()) + ".push.json");
    if (auto w = orvell_platform::files::write_whole(request, body); !w) {
        say("sync: cannot write " + request.string() + ": " + w.error().text());
        return false;
    }
    auto started = spawn_push(helper, account_path, request);
    if (!started) {
        say("sync: cannot run " + helper.string() + ": " + started.error().text());
        // No Push will own this request, so reap_push would never delete it. The error_code form
        // keeps a failed removal from throwing.
        std::error_code ec;
        fs::remove(request, ec);
        return false;
    }
    // Set only once the helper runs, so a failed start leaves due_on_turn free to try again on the
    // next turn. A push that starts and fails later still holds turns back for the full interval.
    last_push = now;
    push = Push{std::move(*started), request};
    return true;
}

bool Sync::reap_push() {
    if (!push) return false;
    auto done = push->process.pump();
    if (!done) return false;
    std::error_code ec;
    // Removed only after the helper has ended, since until then it may still need the file. The
    // outcome is already held in done, so the slot can be emptied before success is judged.
    fs::remove(push->request, ec);
    push.reset();
    if (!done->succeeded()) {
        say("sync: the position was not sent; it goes again at the next park.");
        note(state_path, false, "push");
    } else {
        note(state_path, true, "push");
    }
    return true;
}

void Sync::decline(const fs::path& book, std::string_view position) {
    // The whole record is replaced, so a book remembers just the latest declined position.
    save_book_in(data_dir, book, Book{std::string(position)});
}

}  // namespace velmar_reader::sync
