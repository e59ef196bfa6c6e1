/*
 * Picks one search template out of an OpenSearch description, and separately turns such a template
 * into an address by filling in the user's words. parse_opensearch walks the start tags with
 * next_tag and returns a template with its braces still in place. expand_search_template replaces
 * each brace parameter, sending the words through percent_encode. No state is kept between calls,
 * and failures come back as whole sentences worded for the reader.
 */
#include "features/catalogues/opds/opensearch.h"

#include <cctype>
#include <optional>

#include "features/catalogues/opds/feed.h"
#include "orvell_formats/epub.h"

namespace velmar_launcher::opds {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::expected<std::string, std::string> parse_opensearch(std::string_view text) {
    std::optional<std::string> kept;
    int kept_grade = 2;
    for (std::size_t i = 0;;) {
        auto tag = next_tag(text, i);
        if (!tag) break;
        i = tag->end;
        if (!tag_name_is(tag->text, "Url")) continue;
        auto raw = orvell_formats::epub::attribute(tag->text, "template");
        if (!raw) continue;
        // The suggestions check and the type check both work on lowered text, since descriptions
        // differ in letter case.
        if (ascii_lower(orvell_formats::epub::attribute(tag->text, "rel").value_or("")) == "suggestions") continue;
        std::string type = ascii_lower(orvell_formats::epub::attribute(tag->text, "type").value_or(""));
        if (type.find("application/atom+xml") == std::string::npos) continue;
        int grade = type.find("profile=opds-catalog") != std::string::npos ? 0 : 1;
        // Lower grades win and ties keep the earlier Url: grades 1, 0, 0 in document order yield
        // the second.
        if (!kept || grade < kept_grade) {
            // The attribute is still raw markup, so an "&amp;" between two query parameters has to
            // become "&" here.
            kept = orvell_formats::epub::unentity(*raw);
            kept_grade = grade;
        }
    }
    if (!kept)
        return std::unexpected(std::string(
            "That catalogue's search offers nothing this device can read: it answers in a format this reader has no "
            "way to show."));
    return *kept;
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: isalnum needs a non-negative value and c >> 4 must stay within 0
    // to 15. A space (0x20) becomes "%20".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::expected<std::string, std::string> expand_search_template(std::string_view templ, std::string_view words) {
    std::string out;
    std::size_t i = 0;
    while (i < templ.size()) {
        std::size_t open = templ.find('{', i);
        if (open == std::string_view::npos) break;
        std::size_t close = templ.find('}', open);
        // A brace that is never closed ends the loop, and the final append copies it and what
        // follows unchanged.
        if (close == std::string_view::npos) break;
        out.append(templ.substr(i, open - i));
        std::string_view name = templ.substr(open + 1, close - open - 1);
        bool optional = false;
        while (name.ends_with("?")) {
            name.remove_suffix(1);
            optional = true;
        }
        if (auto colon = name.rfind(':'); colon != std::string_view::npos) name = name.substr(colon + 1);
        if (name == "searchTerms")
            out += percent_encode(words);
        else if (name == "startIndex" || name == "startPage")
            out += "1";
        else if (name == "count")
            out += "48";
        else if (name == "language")
            out += "*";
        else if (name == "inputEncoding" || name == "outputEncoding")
            out += "UTF-8";
        else if (!optional)
            return std::unexpected("That catalogue's search asks for something this device cannot supply (" +
                                   std::string(name) + "), so it cannot be searched from here.");
        i = close + 1;
    }
    out.append(templ.substr(std::min(i, templ.size())));
    return out;
}

}  // namespace velmar_launcher::opds
