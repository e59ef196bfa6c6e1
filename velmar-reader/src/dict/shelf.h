// The dictionaries the reader found at start: the system dictionary, then
// one per folder on the card. Keeps which are switched on, asks them in
// the book's language first, and names each one's languages.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dict/dictionary.h"

namespace velmar_reader::dict {

// Two-letter codes of the known languages, or both empty when unknown.
struct Languages {
    std::string from, to;

    static Languages of(const Dictionary& d);
    // "" when unknown, "English" for one language, "English to French".
    std::string label() const;
    bool operator==(const Languages&) const = default;
};

// The code of a language given as a code or an English name ("fr",
// "French", "FR."), from the known table.
std::optional<std::string> language_code(std::string_view text);
// The English name of a code; the text itself when unknown.
std::string language_name(std::string_view code);
// "en-GB" and "en_GB" give "en".
std::string primary_subtag(std::string_view tag);
// Two languages on either side of one of the separators, tried in order
// and from left to right ("en-fr", "English - German dictionary").
std::optional<std::pair<std::string, std::string>> split_pair(std::string_view text,
                                                              const std::vector<std::string_view>& separators);

struct Installed {
    Dictionary dictionary;
    std::string folder;  // last component of its folder: the name its switch is kept under
    std::string name;    // bookname, or the folder
    Languages languages;
    bool system = false;
    bool enabled = true;
};

struct Answer {
    std::string name;
    Hit hit;
};

class Shelf {
public:
    // Opens every dictionary; each problem is logged and its folder left out.
    static Shelf open(const std::filesystem::path& system_folder, const std::filesystem::path& card_folder,
                      const std::vector<std::string>& off);
    static std::pair<std::vector<Installed>, std::vector<std::string>> open_reporting(
        const std::filesystem::path& system_folder, const std::filesystem::path& card_folder,
        const std::vector<std::string>& off);

    // Indexes of the switched-on dictionaries in asking order: those whose
    // source language is the book's first, then the rest, each in shelf order.
    std::vector<std::size_t> order(std::string_view book_language) const;
    std::vector<Answer> look_up(std::string_view word, std::string_view book_language);
    // Flips the switch of the dictionary in that folder; its new state, or
    // nothing when no dictionary on the shelf has that folder.
    std::optional<bool> toggle(std::string_view folder);
    // The folders of the dictionaries that are off, in shelf order.
    std::vector<std::string> switched_off() const;

    std::vector<Installed> installed;
};

}  // namespace velmar_reader::dict
