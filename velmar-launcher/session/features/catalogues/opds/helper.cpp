/*
 * Turns session requests into argument vectors for the catalogue helper, and turns the helper's
 * output back into progress figures and sentences for the user. Both command builders put the
 * address through the same check first, so a refused address yields a sentence and no command.
 * Progress is read from the newest line backwards and shown as a percentage or a size. Titles,
 * authors and catalogue names pass through one cleaning step before they become part of a file or
 * folder name. The functions keep no state between calls.
 */
#include "features/catalogues/opds/helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <system_error>

#include "orvell_platform/visible.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "velmar_launcher/helper_text.h"
#include "features/catalogues/opds/catalogues.h"
#include "features/catalogues/opds/feed.h"

namespace velmar_launcher::opds {

namespace {

std::optional<std::uint64_t> strict_number(std::string_view s) {
    return orvell_platform::number::parse_unsigned<std::uint64_t>(s);
}

}  // namespace

// "progress", tab, 512, tab, "-" gives 512 with no total, because only the done field must be a
// number. Fields after the third are ignored. Trimming also takes tabs off the end, so a line
// whose third field is empty has two fields left and is refused.
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> parse_progress_line(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::vector<std::string_view> fields;
    for (std::size_t i = 0;;) {
        auto tab = line.find('\t', i);
        fields.push_back(line.substr(i, tab == std::string_view::npos ? std::string_view::npos : tab - i));
        if (tab == std::string_view::npos) break;
        i = tab + 1;
    }
    if (fields.size() < 3 || fields[0] != "progress") return std::nullopt;
    auto done = strict_number(fields[1]);
    if (!done) return std::nullopt;
    return std::make_pair(*done, strict_number(fields[2]));
}

// Walks back line by line and stops at the first one that parses, so other output after the newest
// progress line does no harm. Output ending in a line break yields an empty line first, which is
// refused and passed over.
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> last_progress(std::string_view output) {
    std::size_t end = output.size();
    while (end > 0) {
        std::size_t start = output.rfind('\n', end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        std::string_view line = output.substr(start, end - start);
        if (line.ends_with("\n")) line.remove_suffix(1);
        if (line.ends_with("\r")) line.remove_suffix(1);
        if (auto p = parse_progress_line(line)) return p;
        // Must come before the subtraction: start is unsigned, and 0 - 1 would wrap to a huge
        // offset.
        if (start == 0) break;
        end = start - 1;
    }
    return std::nullopt;
}

std::string Progress::amount_text() const {
    // A total of 0 is treated like an unknown one, which avoids dividing by zero and shows the
    // size instead. Done is capped at the total, so a wrong announced length never shows more than
    // 100%. 2 of 3 bytes gives 66.67, shown as 67%.
    if (total && *total != 0) {
        double pct = static_cast<double>(std::min(done, *total)) / static_cast<double>(*total) * 100.0;
        return std::to_string(static_cast<std::uint64_t>(std::llround(pct))) + "%";
    }
    return size_text(done);
}

std::string Progress::line() const { return title + "   " + amount_text(); }

// Names only the host, not the whole address. Open and Search share the default sentence.
std::string fetch_status_text(const FetchRequest& request) {
    std::string host = host_of(request.address);
    switch (request.kind) {
        case FetchRequest::Kind::More:
            return "Asking " + host + " for more.";
        case FetchRequest::Kind::Describe:
            return "Asking " + host + " how it is searched.";
        default:
            return "Asking " + host + ".";
    }
}

std::string fetch_error_message(std::string_view err) {
    // The closing bracket is part of each pattern: without it, "curl: (6" would also match code
    // 60, and a certificate failure would be reported as a name that could not be resolved.
    if (err.find("curl: (7)") != std::string_view::npos)
        return "Cannot connect. Check the server address, port and OPDS path.";
    if (err.find("curl: (6)") != std::string_view::npos)
        return "The server name could not be resolved. Check the address and Wi-Fi connection.";
    if (err.find("curl: (28)") != std::string_view::npos)
        return "The catalogue took too long to answer. Check the connection and try again.";
    // curl follows a certificate failure with lines of advice, the last of
    // which says nothing about the fault: the sentence names it instead.
    if (err.find("curl: (60)") != std::string_view::npos) {
        if (err.find("certificate has expired") != std::string_view::npos)
            return "The catalogue's certificate has expired. Ask its owner to renew it.";
        if (err.find("not yet valid") != std::string_view::npos)
            return "The catalogue's certificate is not valid yet. Check the date and time on this device.";
        return "The catalogue's certificate is not trusted. Check the address, or ask the catalogue's owner.";
    }
    if (err.find("curl: (35)") != std::string_view::npos)
        return "A secure connection to the catalogue could not be made. Check the address and try again.";
    return helper_error_text(err, "velmar-opds: ", "That catalogue could not be reached, and nothing said why.");
}

std::string file_name_part(std::string_view text) {
    std::string replaced;
    for (std::size_t i = 0; i < text.size();) {
        // decode_utf8 moves i past the character, so the start is kept here to copy the original
        // bytes unchanged.
        std::size_t at = i;
        char32_t c = orvell_platform::text::decode_utf8(text, i);
        // Bytes that are no UTF-8 (read as U+FFFD) and characters that print
        // nothing or turn the text around them (an override would show
        // "evil\u202Ebupe.exe" as another name) never reach the card.
        bool bad = c == 0xFFFD || orvell_platform::text::is_hidden_char(c) || c == '"' || c == '*' || c == '/' ||
                   c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' || c == '|';
        // A blank takes the character's place so that words stay apart: "AC/DC" becomes "AC DC".
        // Runs of blanks are merged afterwards.
        if (bad)
            replaced += ' ';
        else
            replaced.append(text.substr(at, i - at));
    }
    // Full stops and blanks at the end are taken off together until neither
    // is left: "a. ." would otherwise end in a full stop again.
    std::string out = orvell_platform::text::collapse_spaces(replaced);
    // A name that begins with a full stop is hidden: the library's walk
    // would never show the book, and the next download would say it is there.
    for (std::size_t before = out.size() + 1; out.size() != before;) {
        // The first pass always runs, as before starts one above the size, and the loop ends after
        // a pass that removes nothing. ". a. ." becomes "a." in the first pass and "a" in the
        // second. A name of full stops alone ends up empty, which callers have to handle.
        before = out.size();
        while (!out.empty() && out.back() == '.') out.pop_back();
        std::string_view kept = orvell_platform::text::trim(out);
        while (!kept.empty() && (kept.front() == '.' || kept.front() == ' ')) kept.remove_prefix(1);
        // A new string is built before the assignment because kept points into out's own
        // characters.
        out = std::string(orvell_platform::text::trim(kept));
    }
    return out;
}

// Different catalogues can get the same folder name: "A/B" and "A:B" both give "A B".
std::string catalogue_folder_name(std::string_view catalogue_name) {
    // A folder that starts with a full stop is hidden, and "." and ".."
    // are no new folder at all.
    std::string n = file_name_part(catalogue_name);
    std::size_t dots = 0;
    while (dots < n.size() && (n[dots] == '.' || n[dots] == ' ')) ++dots;
    n.erase(0, dots);
    return n.empty() ? "Catalogue" : n;
}

std::string download_label(std::string_view title, std::string_view author, std::string_view extension) {
    std::string t = file_name_part(title), a = file_name_part(author);
    // The dash is used only when both parts are there; otherwise the sum is simply the one that is
    // not empty.
    std::string name = !t.empty() && !a.empty() ? t + " - " + a : t + a;
    if (orvell_platform::text::trim(name).empty()) name = "Book";
    // The limit is in bytes and covers the full stop and the extension, so "epub" leaves 200 - 5 =
    // 195 for the name. The extension is expected without its full stop.
    std::size_t limit = 200 - (extension.size() + 1);
    if (name.size() > limit) {
        // Steps back over UTF-8 continuation bytes so that no character is cut in half. If a
        // three-byte character fills bytes 194 to 196, the cut moves from 195 to 194 and the whole
        // character goes. Shortening can expose a full stop at the end, so those are taken off
        // after it.
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    while (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) name = "Book";
    return name + "." + std::string(extension);
}

std::string epub2_only_message(std::string_view title) {
    return std::string(title) +
           " is offered only as EPUB 2, and Get books is set to EPUB 3 only. The Download row on the catalogues page "
           "changes that.";
}

std::string epub2_not_kept_message(std::string_view title) {
    return std::string(title) +
           " turned out to be an EPUB 2 file, and Get books is set to EPUB 3 only, so it was not kept.";
}

std::optional<std::string> check_fetch_address(std::string_view address) {
    if (auto refused = check_address(address)) return refused;
    // The bytes are read as unsigned: where char is signed, those from 0x80 up would be negative
    // and every non-ASCII address would be refused as a control character.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F)
            return "That link holds white space or control characters, so this device does not fetch it.";
    // The same rule on what the helper is handed as what was typed: no
    // leading blanks (trim changed nothing above) and the scheme first.
    return std::nullopt;
}

// The path is fixed for a given root, so all feed fetches that use it share one file.
std::filesystem::path feed_output(const std::filesystem::path& root) { return root / "cache/opds/feed.xml"; }

std::expected<std::vector<std::string>, std::string> fetch_command(const std::filesystem::path& root,
                                                                   std::string_view address,
                                                                   const std::filesystem::path& output) {
    if (auto refused = check_fetch_address(address)) return std::unexpected(*refused);
    // The address is an element of its own and is not joined into a command string, so its
    // characters need no quoting here.
    return std::vector<std::string>{(root / "bin/slate-opds").string(), "fetch", std::string(address), output.string()};
}

std::expected<std::vector<std::string>, std::string> download_command(const std::filesystem::path& root,
                                                                      std::string_view address,
                                                                      const std::filesystem::path& output,
                                                                      std::optional<std::uint64_t> expected_size) {
    if (auto refused = check_fetch_address(address)) return std::unexpected(*refused);
    // The last argument is present even without a known size, so the count stays at five. A size
    // of 0 is passed as "0"; only an absent one becomes "-".
    return std::vector<std::string>{(root / "bin/slate-opds").string(), "download", std::string(address),
                                    output.string(), expected_size ? std::to_string(*expected_size) : "-"};
}

}  // namespace velmar_launcher::opds
