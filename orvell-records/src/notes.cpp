/*
 * Stores annotations as text, one line each with tabs between the fields, and filters, sorts,
 * dates and removes duplicates from lists of them. render escapes the two free-text fields and
 * parse_line undoes it, so a tab or newline inside them cannot split a line. parse and
 * parse_strict both walk the text with each_line and pass each line to parse_line; the first logs
 * and skips a bad line, the second gives up with an error. The functions share no state and work
 * on what they are passed.
 */
#include "orvell_records/notes.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "orvell_platform/int128.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::notes {

using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace {

// Each line of this text starts with '#', so each_line passes over it when the file is read back.
// The backslashes are doubled for the compiler: a reader of the file sees two for a backslash and
// one before t or n.
constexpr std::string_view kHeader =
    "# velmar-linux reader: the annotations in this book.\n"
    "# One per line, six fields, one tab between each:\n"
    "#   kind<TAB>start<TAB>end<TAB>created<TAB>passage<TAB>note\n"
    "# kind is highlight, note or bookmark. start and end are the engine's own\n"
    "# positions. created is seconds since the Unix epoch, so that the date can be\n"
    "# drawn in whatever time zone the device is set to.\n"
    "# In the last two fields a backslash is written \\\\, a tab \\t, a newline \\n.\n";

Error invalid(std::string text) { return Error{ErrorKind::InvalidData, std::move(text)}; }

// Calls f(line_number, line) for every line that holds an annotation.
template <class F>
bool each_line(std::string_view text, F&& f) {
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // Accepts CRLF line ends; otherwise the '\r' would stay on the end of the note.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Comments and blank lines are counted too, so the number in a message matches the line in
        // the file.
        ++number;
        const std::string_view trimmed = orvell_platform::text::trim_start(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        // f gets the line untrimmed, because a leading tab stands for an empty first field and
        // must count. When f returns false the walk stops, and the caller sees false.
        if (!f(number, line)) return false;
    }
    return true;
}

bool parse_created(std::string_view s, std::int64_t& out) {
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    else if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    // Requires a digit right after the one optional sign. This turns away "+-5", and it also
    // proves that s is not empty before s.front() is used below.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
    // from_chars takes the '-' itself but not a '+'.
    std::string_view number = s.front() == '+' ? digits : s;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), out);
    // Text left over after the digits fails, and so does a number too large for 64 bits.
    return ec == std::errc() && ptr == number.data() + number.size();
}

// Rounds down where / rounds toward zero, so -1 divided by 146097 gives -1 and not 0. when needs
// this for days before its first era.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

std::string_view word(Kind kind) noexcept {
    switch (kind) {
        case Kind::Highlight:
            return "highlight";
        case Kind::Note:
            return "note";
        case Kind::Bookmark:
            return "bookmark";
    }
    // Reached only if kind holds a value outside the enum.
    return "highlight";
}

std::string_view label(Filter filter) noexcept {
    switch (filter) {
        case Filter::All:
            return "All";
        case Filter::Highlights:
            return "Highlights";
        case Filter::Notes:
            return "Notes";
        case Filter::Bookmarks:
            return "Bookmarks";
    }
    return "All";
}

// The backslash has to be escaped along with the tab and newline. Otherwise a backslash followed
// by the letter n in a note would come back from unescape as a newline.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Result<std::string> unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    // Goes left to right and takes both characters of an escape at once, so two backslashes and an
    // n become one backslash and an n, not a newline.
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // Must come before the ++i below, which would otherwise step past the end of the field.
        if (i + 1 == field.size()) return fail(invalid("a backslash at the end of a field"));
        const char next = field[++i];
        if (next == '\\')
            out += '\\';
        else if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else {
            // The character after the backslash, whole even when it is not ASCII.
            std::size_t j = i;
            orvell_platform::text::decode_utf8(field, j);
            return fail(invalid("an escape this build does not know, \\" + std::string(field.substr(i, j - i))));
        }
    }
    return out;
}

std::string render(const std::vector<Annotation>& list) {
    std::string out(kHeader);
    for (const Annotation& a : list) {
        out += word(a.kind);
        out += '\t';
        // start and end go out unescaped, and parse_line reads them the same way, so they must
        // hold no tab or newline.
        out += a.start;
        out += '\t';
        out += a.end;
        out += '\t';
        out += std::to_string(a.created);
        out += '\t';
        out += escape(a.passage);
        out += '\t';
        out += escape(a.note);
        out += '\n';
    }
    return out;
}

Result<Annotation> parse_line(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', pos);
        if (tab == std::string_view::npos) {
            // Empty fields are kept, so a bookmark with neither passage nor note ends in two tabs
            // and still has six fields.
            fields.push_back(line.substr(pos));
            break;
        }
        fields.push_back(line.substr(pos, tab - pos));
        pos = tab + 1;
    }
    // An exact count works because escaped text holds no raw tab.
    if (fields.size() != 6) {
        return fail(
            invalid(std::to_string(fields.size()) + " fields, not 6 (kind, start, end, created, passage, note)"));
    }
    Annotation a;
    if (fields[0] == "highlight")
        a.kind = Kind::Highlight;
    else if (fields[0] == "note")
        a.kind = Kind::Note;
    else if (fields[0] == "bookmark")
        a.kind = Kind::Bookmark;
    else {
        return fail(
            invalid("kind " + orvell_platform::text::quoted(fields[0]) + " is not one of highlight, note, bookmark"));
    }
    // Both positions are required, while the passage and the note may be empty.
    if (fields[1].empty()) return fail(invalid("the start position is empty"));
    if (fields[2].empty()) return fail(invalid("the end position is empty"));
    a.start = fields[1];
    a.end = fields[2];
    if (!parse_created(fields[3], a.created)) {
        return fail(
            invalid("created " + orvell_platform::text::quoted(fields[3]) + " is not a whole number of seconds"));
    }
    auto passage = unescape(fields[4]);
    // The messages from unescape begin with "a" or "an", so they read on after "has".
    if (!passage) return fail(invalid("the passage has " + passage.error().message));
    auto note = unescape(fields[5]);
    if (!note) return fail(invalid("the note has " + note.error().message));
    a.passage = std::move(*passage);
    a.note = std::move(*note);
    return a;
}

std::vector<Annotation> parse(std::string_view text, std::string_view label) {
    std::vector<Annotation> out;
    each_line(text, [&](std::size_t number, std::string_view line) {
        auto a = parse_line(line);
        if (a) {
            out.push_back(std::move(*a));
        } else {
            orvell_platform_linux::log::say("velmar-reader: " + std::string(label) + " line " + std::to_string(number) +
                                            ": " + a.error().message + " - skipped");
        }
        // Carries on after a bad line, so one damaged line costs only that annotation.
        return true;
    });
    return out;
}

Result<std::vector<Annotation>> parse_strict(std::string_view text) {
    std::vector<Annotation> out;
    // each_line hands back only a bool, so the error travels out through this variable. It is set
    // just before the lambda returns false, so it is filled in whenever whole is false.
    Error error;
    const bool whole = each_line(text, [&](std::size_t number, std::string_view line) {
        auto a = parse_line(line);
        if (!a) {
            error = invalid("Annotation line " + std::to_string(number) + ": " + a.error().message);
            return false;
        }
        out.push_back(std::move(*a));
        return true;
    });
    if (!whole) return fail(std::move(error));
    return out;
}

// Leaves out created and page: the same mark made at two different times still counts as the same.
// The key in drop_twins has to cover the same fields as this.
bool same_mark(const Annotation& a, const Annotation& b) noexcept {
    return a.kind == b.kind && a.start == b.start && a.end == b.end && a.passage == b.passage && a.note == b.note;
}

std::size_t drop_twins(std::vector<Annotation>& list) {
    // What same_mark compares, each field with its length before it, so no
    // two marks share a key; one pass, whatever the list's length.
    const auto key = [](const Annotation& a) {
        std::string k(1, static_cast<char>(a.kind));
        for (const std::string* field : {&a.start, &a.end, &a.passage, &a.note}) {
            // The lengths keep field borders apart: start "1" with end "23" gives 1:12:23, and
            // "12" with "3" gives 2:121:3. Joined plainly, both would be 123.
            k += std::to_string(field->size());
            k += ':';
            k += *field;
        }
        return k;
    };
    std::unordered_set<std::string> seen;
    const std::size_t before = list.size();
    // insert gives false in second when the key is already in seen, and that marks a twin for
    // removal. Those left keep their order.
    std::erase_if(list, [&](const Annotation& a) { return !seen.insert(key(a)).second; });
    return before - list.size();
}

// Copies the matching annotations and sorts the copies, so the caller's list keeps its order. Both
// sorts are stable, so entries with an equal page or time stay in list order.
std::vector<Annotation> arrange(const std::vector<Annotation>& list, Filter filter, bool by_location) {
    std::vector<Annotation> out;
    for (const Annotation& a : list) {
        const bool keep = filter == Filter::All || (filter == Filter::Highlights && a.kind == Kind::Highlight) ||
                          (filter == Filter::Notes && a.kind == Kind::Note) ||
                          (filter == Filter::Bookmarks && a.kind == Kind::Bookmark);
        if (keep) out.push_back(a.clone());
    }
    if (by_location) {
        // parse_line does not set page and render does not write it, so it has to be filled in
        // before sorting by location.
        std::stable_sort(out.begin(), out.end(),
                         [](const Annotation& x, const Annotation& y) { return x.page < y.page; });
    } else {
        std::stable_sort(out.begin(), out.end(),
                         [](const Annotation& x, const Annotation& y) { return x.created > y.created; });
    }
    return out;
}

// Both times are shifted by utc_offset seconds and cut down to day numbers, so TODAY and YESTERDAY
// follow the local calendar and not a span of 24 hours. A time later than today is written as a
// date.
std::string when(std::int64_t created, std::int64_t now, std::int32_t utc_offset) {
    // Day numbers in 128 bits' worth of care: created may be any 64-bit value.
    auto day_of = [&](std::int64_t t) {
        // Near the ends of the 64-bit range adding the offset would overflow, so the sum is made
        // in 128 bits. Once divided by 86400 it fits 64 bits again.
        const orvell_platform::i128 local = static_cast<orvell_platform::i128>(t) + utc_offset;
        orvell_platform::i128 q = local / 86400;
        // Rounds down, so one second before the epoch is day -1 and not day 0.
        if (local % 86400 != 0 && local < 0) --q;
        return static_cast<std::int64_t>(q);
    };
    const std::int64_t day = day_of(created), today = day_of(now);
    if (day == today) return "TODAY";
    if (day == today - 1) return "YESTERDAY";
    // Civil date of a day count (proleptic Gregorian), eras of 400 years.
    const std::int64_t z = day + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, which leaves a year from 0 to 399 within the
    // era. For doe 135080 that is 369, so year starts as 1969.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March on have 153 days, and mp counts months with March as 0. In the same
    // example doy is 306, so mp is 10, d is 1 and m is 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the year that began the March before, so the calendar
    // year is one higher: 1969 becomes 1970, and the text is "1 JANUARY 1970".
    if (m <= 2) ++year;
    static constexpr const char* kMonths[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                                "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    return std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(year);
}

}  // namespace orvell_records::notes
