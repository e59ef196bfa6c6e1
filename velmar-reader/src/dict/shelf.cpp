/*
 * Opens the system dictionary and those on the card, works out which languages each one translates
 * between, and asks the switched-on ones for a word. Languages::of tries the header fields from
 * the most explicit to the free-form book name, and turns whatever it finds into codes from one
 * table. Shelf::order compares those codes with the book's language and returns positions in
 * installed, which look_up then follows. Those positions hold only while installed is neither
 * reordered nor resized.
 */
#include "dict/shelf.h"

#include <algorithm>
#include <array>

#include "orvell_platform/text.h"
#include "say.h"

namespace velmar_reader::dict {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;

namespace {

struct Known {
    std::string_view code, name;
};

// Codes are lower case, which the plain comparison in Shelf::order relies on. Names are single
// words, so code_or_word can find them by testing one word. The array size has to grow with each
// added row, or the table does not compile.
constexpr std::array<Known, 43> kLanguages{{
    {"ar", "Arabic"},     {"bg", "Bulgarian"},  {"ca", "Catalan"},  {"cs", "Czech"},     {"da", "Danish"},
    {"de", "German"},     {"el", "Greek"},      {"en", "English"},  {"eo", "Esperanto"}, {"es", "Spanish"},
    {"et", "Estonian"},   {"eu", "Basque"},     {"fa", "Persian"},  {"fi", "Finnish"},   {"fr", "French"},
    {"ga", "Irish"},      {"he", "Hebrew"},     {"hi", "Hindi"},    {"hr", "Croatian"},  {"hu", "Hungarian"},
    {"id", "Indonesian"}, {"is", "Icelandic"},  {"it", "Italian"},  {"ja", "Japanese"},  {"ko", "Korean"},
    {"la", "Latin"},      {"lt", "Lithuanian"}, {"lv", "Latvian"},  {"nl", "Dutch"},     {"no", "Norwegian"},
    {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},   {"sk", "Slovak"},
    {"sl", "Slovenian"},  {"sr", "Serbian"},    {"sv", "Swedish"},  {"th", "Thai"},      {"tr", "Turkish"},
    {"uk", "Ukrainian"},  {"vi", "Vietnamese"}, {"zh", "Chinese"},
}};

// Folds ASCII letters only; other bytes must match exactly. The size test comes first because the
// loop indexes both strings by the length of a.
bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Walks backwards a whole UTF-8 character at a time, so that white space of several bytes is
// recognised too. i is the start of the part already known to hold no space: in "Big English" the
// walk stops at the space with i at 4 and returns "English".
std::string_view last_word(std::string_view s) {
    s = text::trim(s);
    std::size_t i = s.size();
    while (i > 0) {
        std::size_t j = i;
        // Step back one UTF-8 character and see whether it is white space.
        do --j;
        while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80);
        std::size_t k = j;
        if (text::is_unicode_space(text::decode_utf8(s, k))) return s.substr(i);
        i = j;
    }
    return s;
}

std::string_view first_word(std::string_view s) {
    s = text::trim(s);
    std::size_t i = 0;
    while (i < s.size()) {
        // decode_utf8 moves the index it is given past the character, so a copy is passed and i
        // still marks the end of the word when that character is a space.
        std::size_t k = i;
        if (text::is_unicode_space(text::decode_utf8(s, k))) return s.substr(0, i);
        i = k;
    }
    return s;
}

// Tries the whole part, then only the word nearest the separator: the last word on the left side,
// the first on the right. "Concise English" on the left gives "en", and "German dictionary" on the
// right gives "de".
std::optional<std::string> code_or_word(std::string_view part, bool last) {
    if (auto c = language_code(text::trim(part))) return c;
    return language_code(last ? last_word(part) : first_word(part));
}

}  // namespace

std::optional<std::string> language_code(std::string_view t) {
    t = text::trim(t);
    while (t.ends_with('.')) t.remove_suffix(1);
    // Text made only of dots or spaces is empty by now and names no language.
    if (t.empty()) return std::nullopt;
    for (const Known& k : kLanguages) {
        if (equal_folded(t, k.code) || equal_folded(t, k.name)) return std::string(k.code);
    }
    return std::nullopt;
}

std::string language_name(std::string_view code) {
    for (const Known& k : kLanguages) {
        if (equal_folded(code, k.code)) return std::string(k.name);
    }
    return std::string(code);
}

std::string primary_subtag(std::string_view tag) {
    tag = text::trim(tag);
    // The second trim is for a space before the separator, as in "en _GB". Without a separator
    // find_first_of gives npos and the whole tag is kept.
    tag = text::trim(tag.substr(0, tag.find_first_of("_-")));
    std::string out(tag);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> split_pair(std::string_view t,
                                                              const std::vector<std::string_view>& separators) {
    t = text::trim(t);
    if (t.empty()) return std::nullopt;
    // Every place of one separator is tried before the next separator, and a place counts only if
    // both sides name a language. In "Pre-war English - French" the first hyphen fails on "Pre",
    // and the second gives "en" and "fr".
    for (std::string_view sep : separators) {
        for (std::size_t at = t.find(sep); at != std::string_view::npos; at = t.find(sep, at + 1)) {
            const std::string_view left = t.substr(0, at);
            std::string_view right = t.substr(at + sep.size());
            // Lets the "-" separator also split an arrow: "en->fr" leaves ">fr" on the right,
            // which becomes "fr".
            if (right.starts_with('>')) right.remove_prefix(1);
            auto from = code_or_word(left, true);
            auto to = code_or_word(right, false);
            if (from && to) return std::pair{std::move(*from), std::move(*to)};
        }
    }
    return std::nullopt;
}

Languages Languages::of(const Dictionary& d) {
    auto from = language_code(d.langfrom);
    auto to = language_code(d.langto);
    // Both fields must be known; one alone is dropped and the next source is tried.
    if (from && to) return {*from, *to};
    // The pair is tried before the single language because a tag may also contain a hyphen.
    // "en-GB" fails as a pair, since "GB" is not in the table, then fails as a whole, and its
    // primary subtag gives English to English.
    if (auto pair = split_pair(d.lang, {"-", "_"})) return {pair->first, pair->second};
    auto one = language_code(d.lang);
    if (!one) one = language_code(primary_subtag(d.lang));
    if (one) return {*one, *one};
    if (auto pair = split_pair(d.bookname, {"-", "\u2013", ">"})) return {pair->first, pair->second};
    return {};
}

std::string Languages::label() const {
    // Languages::of fills both codes or neither, so testing one is enough.
    if (from.empty()) return {};
    if (from == to) return language_name(from);
    return language_name(from) + " to " + language_name(to);
}

std::pair<std::vector<Installed>, std::vector<std::string>> Shelf::open_reporting(const fs::path& system_folder,
                                                                                  const fs::path& card_folder,
                                                                                  const std::vector<std::string>& off) {
    std::vector<Installed> shelf;
    std::vector<std::string> problems;
    auto open_one = [&](const fs::path& folder, bool system) {
        Installed item;
        // The same lossy text is compared with off here, matched by toggle and returned by
        // switched_off, so the three must keep using one form of the name.
        item.folder = text::lossy_utf8(folder.filename().string());
        item.enabled = std::find(off.begin(), off.end(), item.folder) == off.end();
        auto d = Dictionary::open_reporting(folder);
        if (!d) {
            problems.push_back(d.error().text());
            return;
        }
        item.dictionary = std::move(*d);
        item.system = system;
        item.languages = Languages::of(item.dictionary);
        const std::string_view title = text::trim(item.dictionary.bookname);
        item.name = title.empty() ? item.folder : std::string(title);
        shelf.push_back(std::move(item));
    };
    std::error_code ec;
    // A folder that does not exist is passed over without a problem being reported.
    if (fs::is_directory(system_folder, ec)) open_one(system_folder, true);
    if (fs::is_directory(card_folder, ec)) {
        std::vector<fs::path> folders;
        fs::directory_iterator it(card_folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // A separate error code keeps one entry whose type cannot be read from ending the
            // whole listing through ec.
            std::error_code type_ec;
            if (it->is_directory(type_ec)) folders.push_back(it->path());
        }
        // A listing that fails partway opens none of the folders gathered so far; the system
        // dictionary stays on the shelf.
        if (ec) {
            problems.push_back("cannot list " + card_folder.string() + ", so no dictionary on the card is opened: " +
                               orvell_platform::os_error_text(ec.value()));
        } else {
            // Directory order is unspecified, so sorting by the raw bytes of the path gives the
            // same shelf order at each start.
            std::sort(folders.begin(), folders.end(),
                      [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
            for (const fs::path& f : folders) open_one(f, false);
        }
    }
    return {std::move(shelf), std::move(problems)};
}

Shelf Shelf::open(const fs::path& system_folder, const fs::path& card_folder, const std::vector<std::string>& off) {
    auto [installed, problems] = open_reporting(system_folder, card_folder, off);
    for (const std::string& p : problems) say(p);
    Shelf shelf;
    shelf.installed = std::move(installed);
    return shelf;
}

std::vector<std::size_t> Shelf::order(std::string_view book_language) const {
    // An empty from is tested below because a book without a language gives an empty p, which
    // would otherwise match dictionaries of unknown language and move them to the front.
    const std::string p = primary_subtag(book_language);
    std::vector<std::size_t> first, rest;
    for (std::size_t i = 0; i < installed.size(); ++i) {
        const Installed& d = installed[i];
        if (!d.enabled) continue;
        (!d.languages.from.empty() && d.languages.from == p ? first : rest).push_back(i);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// Not const, because a dictionary's first look-up builds its index. Switched-off dictionaries are
// absent from order, so none of them is indexed here.
std::vector<Answer> Shelf::look_up(std::string_view word, std::string_view book_language) {
    std::vector<Answer> answers;
    for (std::size_t i : order(book_language)) {
        if (auto hit = installed[i].dictionary.look_up(word)) answers.push_back({installed[i].name, std::move(*hit)});
    }
    return answers;
}

std::optional<bool> Shelf::toggle(std::string_view folder) {
    for (Installed& d : installed) {
        if (d.folder == folder) {
            d.enabled = !d.enabled;
            return d.enabled;
        }
    }
    return std::nullopt;
}

// These are the strings open compares with its off argument, so the list can be passed back to it
// at a later start.
std::vector<std::string> Shelf::switched_off() const {
    std::vector<std::string> off;
    for (const Installed& d : installed) {
        if (!d.enabled) off.push_back(d.folder);
    }
    return off;
}

}  // namespace velmar_reader::dict
