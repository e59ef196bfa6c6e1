// Hyphenation dictionaries of the data directory. Each file in hyph/ whose
// name ends in ".pattern" or ".dic" is one dictionary; its language tag is
// the file's name without that ending and without a "hyph_" in front, with
// "_" read as "-" (hyph_en_US.dic and en-US.pattern are both en-US). The
// list is kept in file-name order.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "hyphenate.h"
#include "shim.h"

namespace crengine_shim {

namespace {

struct Dictionary {
    std::string tag;
    std::string path;
};

struct Hyph {
    bool present = false;
    std::vector<Dictionary> list;
    int active = -1;
    Hyphenator hyphenator;
    // The dictionary last active while none is, and its index.
    std::vector<Hyphenator> loaded;
    int loaded_index = -1;
};

Hyph& hyph() {
    static Hyph h;
    return h;
}

bool equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool hyph_dictionaries_present() { return hyph().present; }

bool hyph_init(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::vector<Dictionary> list;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        std::string stem;
        if (n.ends_with(".pattern"))
            stem = n.substr(0, n.size() - 8);
        else if (n.ends_with(".dic"))
            stem = n.substr(0, n.size() - 4);
        else
            continue;
        if (stem.starts_with("hyph_")) stem = stem.substr(5);
        if (stem.empty()) continue;
        std::replace(stem.begin(), stem.end(), '_', '-');
        list.push_back({stem, dir + n});
    }
    ::closedir(d);
    if (list.empty()) return false;
    std::sort(list.begin(), list.end(), [](const Dictionary& a, const Dictionary& b) { return a.path < b.path; });
    Hyph& h = hyph();
    h.present = true;
    h.list = std::move(list);
    h.active = -1;
    return true;
}

void hyph_uninit() { hyph() = Hyph{}; }

void hyph_deactivate() {
    Hyph& h = hyph();
    if (h.active < 0) return;
    // Kept aside: the next book is most often of the language before.
    h.loaded.clear();
    h.loaded.push_back(std::move(h.hyphenator));
    h.loaded_index = h.active;
    h.hyphenator = Hyphenator{};
    h.active = -1;
}

bool names_language(const std::string& language) {
    // A language's subtag is two to eight letters: "C", what pandoc writes
    // from a shell's locale, names none.
    std::string t;
    for (char c : language) {
        if (c == ' ' || c == '\t') continue;
        if (c == '-' || c == '_') break;
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
        t += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return t.size() >= 2 && t.size() <= 8 && t != "und" && t != "mul" && t != "zxx" && t != "mis";
}

int hyph_activate(const std::string& tag) {
    Hyph& h = hyph();
    int found = -1;
    for (std::size_t i = 0; i < h.list.size() && found < 0; ++i)
        if (equal_fold(h.list[i].tag, tag)) found = int(i);
    if (found < 0) {
        auto dash = tag.find('-');
        std::size_t n = dash == std::string::npos ? tag.size() : dash;
        if (n > 0)
            for (std::size_t i = 0; i < h.list.size() && found < 0; ++i) {
                const auto& t = h.list[i].tag;
                if (t.size() >= n && equal_fold(std::string_view(t).substr(0, n), std::string_view(tag).substr(0, n)) &&
                    (t.size() == n || t[n] == '-'))
                    found = int(i);
            }
    }
    if (found < 0) return -1;
    if (found == h.active) return 0;  // loaded already
    if (!h.loaded.empty() && h.loaded_index == found) {
        // The one let go by a book of no patterns, kept for the next.
        h.active = found;
        h.hyphenator = std::move(h.loaded.front());
        h.loaded.clear();
        return 0;
    }
    Hyphenator next;
    if (!next.load(h.list[std::size_t(found)].path)) return -2;
    h.active = found;
    h.hyphenator = std::move(next);
    return 0;
}

namespace {

// "de" of "de-AT", "de_AT" or "DE", in lower case.
std::string primary_subtag(std::string_view tag) {
    std::string out;
    for (char c : tag) {
        if (c == '-' || c == '_') break;
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// "latn" of "sr-Latn-RS", in lower case; empty when the tag names no
// script (four letters after the language).
std::string script_subtag(std::string_view tag) {
    std::size_t from = tag.find_first_of("-_");
    while (from != std::string_view::npos) {
        const std::size_t to = tag.find_first_of("-_", from + 1);
        const std::string_view part = tag.substr(from + 1, to == std::string_view::npos ? to : to - from - 1);
        if (part.size() == 4 &&
            std::all_of(part.begin(), part.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
            std::string out(part);
            for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
            return out;
        }
        from = to;
    }
    return {};
}

}  // namespace

std::string hyph_tag_for_language(const std::string& language, const std::string& fallback) {
    std::string want = primary_subtag(language);
    // Norwegian's patterns ship as Bokmål's and Nynorsk's; "no" is the
    // written language most books say, Bokmål.
    if (want == "no") want = "nb";
    if (want.empty()) return {};
    const Hyph& h = hyph();
    // Among several of the language, the one of the book's script (Serbian
    // ships in Cyrillic and in Latin letters); a book that names no script
    // takes the one that names none, its language's usual script.
    const std::string script = script_subtag(language);
    std::string first, of_script;
    for (const auto& d : h.list) {
        if (primary_subtag(d.tag) != want) continue;
        if (equal_fold(d.tag, fallback)) return d.tag;
        if (first.empty()) first = d.tag;
        if (of_script.empty() && script_subtag(d.tag) == script) of_script = d.tag;
    }
    return of_script.empty() ? first : of_script;
}

std::string hyphenation_reason(const std::string& language, const std::string& tag, bool by_book) {
    std::string lang = language;
    while (!lang.empty() && (lang.back() == ' ' || lang.back() == '\t')) lang.pop_back();
    while (!lang.empty() && (lang.front() == ' ' || lang.front() == '\t')) lang.erase(0, 1);
    if (tag.empty() && by_book && names_language(lang))
        return "this book is laid out without hyphenation, as no patterns ship for its language, \"" + lang + "\"";
    if (tag.empty()) return "this book is laid out without hyphenation";
    const std::string patterns = "this book is hyphenated by the " + tag + " patterns";
    const std::string quoted = "\"" + lang + "\"";
    if (!names_language(lang)) return patterns + ", as it names no language";
    if (primary_subtag(lang) == primary_subtag(tag)) return patterns + ", its language being " + quoted;
    if (by_book) return patterns + ", as none ship for its language, " + quoted;
    return patterns + ", the ones set for every book, its language being " + quoted;
}

const Hyphenator* active_hyphenator() {
    const Hyph& h = hyph();
    return h.active >= 0 && !h.hyphenator.empty() ? &h.hyphenator : nullptr;
}

std::string active_hyphenation_tag() {
    const Hyph& h = hyph();
    return h.active >= 0 ? h.list[std::size_t(h.active)].tag : std::string();
}

}  // namespace crengine_shim
