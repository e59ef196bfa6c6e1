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

}  // namespace

std::string hyph_tag_for_language(const std::string& language, const std::string& fallback) {
    const std::string want = primary_subtag(language);
    if (want.empty()) return {};
    const Hyph& h = hyph();
    std::string first;
    for (const auto& d : h.list) {
        if (primary_subtag(d.tag) != want) continue;
        if (equal_fold(d.tag, fallback)) return d.tag;
        if (first.empty()) first = d.tag;
    }
    return first;
}

std::string hyphenation_reason(const std::string& language, const std::string& tag, bool by_book) {
    std::string lang = language;
    while (!lang.empty() && (lang.back() == ' ' || lang.back() == '\t')) lang.pop_back();
    while (!lang.empty() && (lang.front() == ' ' || lang.front() == '\t')) lang.erase(0, 1);
    if (tag.empty()) return "this book is laid out without hyphenation";
    const std::string patterns = "this book is hyphenated by the " + tag + " patterns";
    const std::string quoted = "\"" + lang + "\"";
    if (lang.empty()) return patterns + ", as it names no language";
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
