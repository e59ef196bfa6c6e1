// The pieces of the session's "Reading progress sync" page: the account
// form, the last-sync sentence, the server address, the device id and the
// sentences made from the helper's answers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include <nlohmann/json.hpp>

#include "orvell_records/kosync.h"
#include "orvell_formats/md5.h"

#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::kosync {
namespace {

namespace text = orvell_platform::text;

void say(const std::string& sentence) { orvell_platform_linux::log::say("velmar-linux: sync: " + sentence); }

// Takes the whole string or nothing: "12x", a lone sign and overflow give nullopt. Negative
// numbers are built by subtracting, since INT64_MIN has no positive counterpart to negate: "-12"
// goes 0, -1, -12.
std::optional<std::int64_t> parse_i64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        if (s.size() == 1) return std::nullopt;
        i = 1;
    }
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        const int d = s[i] - '0';
        if (__builtin_mul_overflow(v, 10, &v) ||
            (negative ? __builtin_sub_overflow(v, d, &v) : __builtin_add_overflow(v, d, &v))) {
            return std::nullopt;
        }
    }
    return v;
}

// Stops at the end of the range in place of overflowing. Overflow needs both numbers to have the
// same sign, so the sign of b tells which end it is.
std::int64_t add_sat(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

std::string count_of(std::int64_t n, std::string_view unit, bool plural) {
    return std::to_string(n) + " " + std::string(unit) + (plural ? "s" : "") + " ago";
}

}  // namespace

std::optional<Field> Field::parse(std::string_view name) {
    if (name == "server") return Field(Server);
    if (name == "username") return Field(Username);
    if (name == "password") return Field(Password);
    return std::nullopt;
}

std::string_view Field::prompt() const noexcept {
    switch (kind_) {
        case Server:
            return "Which sync server?";
        case Username:
            return "What user name?";
        case Password:
            return "What password?";
    }
    return "";
}

std::string Account::field(const Form& form, Field which) {
    switch (which) {
        case Field::Server:
            return form.server;
        case Field::Username:
            return form.username;
        case Field::Password:
            // The password comes back empty whatever the form holds.
            return {};
    }
    return {};
}

// A missing or unreadable file gives the defaults without a word in the log, and an at= that is no
// number becomes 0, which describe() reads as never synced.
LastSync LastSync::load_from(const std::filesystem::path& path) {
    LastSync last;
    auto body = orvell_platform::files::read_whole(path, 1u << 20);
    if (!body) return last;
    for (auto& [key, value] : pairs(*body)) {
        if (key == "what")
            last.what = value;
        else if (key == "at")
            last.at = parse_i64(value).value_or(0);
        else if (key == "ok")
            last.ok = value == "yes";
        else
            say(key + "= is not a state key - ignored");
    }
    return last;
}

std::string LastSync::describe(std::int64_t now) const {
    if (at == 0) return "This device has not synced yet.";
    const std::string verb = what == "pull" ? "checked" : "synced";
    std::int64_t age = 0;
    // The stored time can be any 64-bit number, so the difference may overflow: with a negative at
    // it becomes the greatest age, with a positive one the least, which ago_text() words as a
    // clock that disagrees.
    if (__builtin_sub_overflow(now, at, &age)) {
        age = at < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    const std::string ago = ago_text(age);
    if (ok) return "Last " + verb + " " + ago + ".";
    return "Last tried " + ago + ", and the server did not answer.";
}

// Ages are rounded to the nearest unit, and each bound is tested on the rounded value, so that no
// "60 minutes" appears: 3569 seconds gives 59 minutes, 3570 gives 1 hour. Past 90 seconds the
// minutes are at least 2, hence the fixed plural. Hours turn plural at 5400 seconds and days at
// 129600, where rounding reaches 2.
std::string ago_text(std::int64_t e) {
    if (e < 0) return "at a time this device no longer agrees with";
    if (e <= 90) return "a moment ago";
    // add_sat() is for an age near the top of the range, which describe() can pass; once a bound
    // holds, the plain addition behind it is small.
    if (add_sat(e, 30) < 3600) return count_of((e + 30) / 60, "minute", true);
    if (add_sat(e, 1800) < 86400) return count_of((e + 1800) / 3600, "hour", e >= 5400);
    return count_of(add_sat(e, 43200) / 86400, "day", e >= 129600);
}

// Slashes go before the test for empty, so a lone "/" also gives the default server. An address
// typed without a scheme gets https, while a typed http stays as it is.
std::string clean_server(std::string_view typed) {
    std::string_view s = text::trim(typed);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return std::string(kDefaultServer);
    if (s.starts_with("http://") || s.starts_with("https://")) return std::string(s);
    return "https://" + std::string(s);
}

// Gives an id only from the full count of bytes: a read may return fewer, so the loop asks for the
// rest, and an early end of the file gives nullopt and no shorter id.
std::optional<std::string> random_hex(const std::filesystem::path& path, std::size_t count) {
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        say("cannot open " + path.string() + ": " + orvell_platform::os_error_text(errno));
        return std::nullopt;
    }
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            say("cannot read " + path.string() + ": " + orvell_platform::os_error_text(errno));
            return std::nullopt;
        }
        if (n == 0) {
            say(path.string() + " gave " + std::to_string(got) + " bytes and not " + std::to_string(count) +
                ", so this device has no id");
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return orvell_formats::md5::to_hex(bytes);
}

std::optional<std::string> new_device_id() { return random_hex("/dev/urandom", 16); }

// A message needs a JSON object with a non-blank string at "message"; anything else, bad JSON
// included, is nullopt and is not logged.
std::optional<std::string> server_message(std::string_view body) {
    try {
        const nlohmann::json doc = nlohmann::json::parse(body);
        if (!doc.is_object()) return std::nullopt;
        auto it = doc.find("message");
        if (it == doc.end() || !it->is_string()) return std::nullopt;
        const std::string message(text::trim(it->get<std::string>()));
        if (message.empty()) return std::nullopt;
        return message;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Status 0 stands for no answer, and 401 reads the same for each verb, so both come before the
// switch. Other codes count only for their own verb: 201 is success for Register, but for Push it
// falls to the last sentence.
std::string Outcome::text() const {
    if (status == 0) return "The sync server could not be reached. Check the connection and try again.";
    if (status == 401) return "That user name and password were not accepted. Check them and try again.";
    switch (kind) {
        case Verb::Register:
            if (status == 201) return "That account is ready to use.";
            if (status == 402) {
                return "That user name is taken. Try another one, or log in with the password you already have.";
            }
            break;
        case Verb::Auth:
            if (status == 200) return "Logged in.";
            break;
        case Verb::Push:
            if (status == 200 || status == 202) return "Progress sent.";
            break;
        case Verb::Pull:
            if (status == 200) return "Progress checked.";
            break;
    }
    return "The sync server answered " + std::to_string(status) + ", which this device cannot use.";
}

// The first character is decoded for its length, so a letter of several bytes is raised whole. "no
// route" becomes "No route.", and an end in . ! or ? is kept.
std::string sentence(std::string_view raw) {
    std::string_view s = text::trim(raw);
    if (s.empty()) return {};
    std::size_t first = 0;
    text::decode_utf8(s, first);
    std::string out = text::upper(s.substr(0, first));
    out += s.substr(first);
    const char last = out.back();
    if (last != '.' && last != '!' && last != '?') out += '.';
    return out;
}

// The first line that is not blank decides, and later ones are dropped. "velmar-sync: no route"
// gives "No route.", while an empty output or the bare prefix gives the fallback as it stands, not
// passed through sentence().
std::string helper_line(std::string_view output, std::string_view fallback) {
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t nl = output.find('\n', at);
        std::string_view line = output.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? output.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = text::trim(line);
        if (line.empty()) continue;
        // The prefix alone has lost its blank to the trimming.
        if (line == "velmar-sync:") return std::string(fallback);
        if (line.starts_with("velmar-sync: ")) {
            line.remove_prefix(std::string_view("velmar-sync: ").size());
            if (line.empty()) return std::string(fallback);
        }
        return sentence(line);
    }
    return std::string(fallback);
}

}  // namespace orvell_records::kosync
