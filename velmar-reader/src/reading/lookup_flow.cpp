/*
 * Finds the installed dictionaries and turns selected text into the card the view shows. Folder
 * paths come from the environment and go to the shelf, which the caller keeps and hands back for
 * each look-up. A selection is cut to one word, the shelf is asked, and its answers become the
 * card's entries. Once look_up has a word it ends by opening a card, with a notice in it when
 * there is nothing to list. No state is kept here between calls.
 */
#include "reading/lookup_flow.h"

#include <unicode/uchar.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "sheets/sheets.h"

namespace velmar_reader::app {

namespace text = orvell_platform::text;

namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

// Letters and digits of any script; everything else (quotes, brackets,
// punctuation, dashes) is what a selection drags along at its ends.
bool letter_or_digit(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_isUAlphabetic(u)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// False for an empty shelf too, so having no dictionary installed and having them all switched off
// lead to the same notice.
bool any_switched_on(const dict::Shelf& shelf) {
    for (const auto& d : shelf.installed)
        if (d.enabled) return true;
    return false;
}

// A card as it opens: on its first page, to be wrapped for the window.
void open_card(view::View& view, std::vector<view::Entry> entries) {
    // The card is replaced whole, so no entry or page position of an earlier look-up carries over.
    view::Lookup card;
    card.entries = std::move(entries);
    view.dict_card = std::move(card);
}

}  // namespace

std::string dict_dir() { return env_or("VELMAR_READER_DICT", "/usr/share/dict/wordnet"); }

std::string card_dict_dir() {
    // The joined path is a temporary that lives to the end of this statement; env_or copies it
    // into its result before then.
    return env_or("VELMAR_READER_DICTS", (std::string(orvell_platform::kCardRoot) + "/dict").c_str());
}

dict::Shelf open_dictionaries(const std::vector<std::string>& off) {
    return open_dictionaries_in(dict_dir(), card_dict_dir(), off);
}

dict::Shelf open_dictionaries_in(const std::string& system_folder, const std::string& card_folder,
                                 const std::vector<std::string>& off) {
    dict::Shelf shelf = dict::Shelf::open(system_folder, card_folder, off);
    // An empty shelf is still returned and can be used: look_up answers it with a notice.
    if (shelf.installed.empty()) {
        say("no dictionary at " + system_folder + " and none under " + card_folder +
            ", so a lookup says so rather than opening an empty panel.");
        return shelf;
    }
    for (const auto& d : shelf.installed) {
        const auto& header = d.dictionary;
        const std::string count = header.wordcount ? std::to_string(*header.wordcount) + " headwords by its header"
                                                   : std::string("no headword count in its header");
        const std::string languages = d.languages.label();
        // With an error code the check does not throw; a file that cannot be examined only loses
        // the word "compressed" in the log line.
        std::error_code ec;
        const bool compressed = std::filesystem::exists(header.dz_path, ec);
        say("dictionary " + text::quoted(d.name) + " in " + header.ifo_path.parent_path().string() + ", " + count +
            ", " + (languages.empty() ? std::string("languages not named") : languages) +
            (compressed ? ", compressed" : "") + ", " + (d.enabled ? "switched on" : "switched off"));
    }
    return shelf;
}

std::string word_to_look_up(std::string_view selection) {
    const std::string_view trimmed = text::trim(selection);
    // The first word: up to the first white space.
    std::size_t end = 0;
    // Decoding moves i past the character, so end takes in a character only once it is known not
    // to be white space.
    for (std::size_t i = 0; i < trimmed.size();) {
        if (text::is_unicode_space(text::decode_utf8(trimmed, i))) break;
        end = i;
    }
    const std::string_view word = trimmed.substr(0, end);
    // Its first and last letter or digit.
    std::size_t first = std::string_view::npos, last = 0;
    // Both bounds fall on whole UTF-8 characters: first is where a character starts, last is just
    // past one. For “don’t” in curly quotes, three bytes each, first is 3 and last is 10, so the
    // seven bytes of don’t remain, inner apostrophe included.
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t at = i;
        if (letter_or_digit(text::decode_utf8(word, i))) {
            if (first == std::string_view::npos) first = at;
            last = i;
        }
    }
    // A first word of punctuation alone gives an empty string, even when other words follow it.
    if (first == std::string_view::npos) return {};
    return std::string(word.substr(first, last - first));
}

void look_up_selection(view::View& view, dict::Shelf& shelf) {
    // Without a selection an open card stays as it is; only a selection that yields no word closes
    // it.
    if (!view.selection) return;
    const std::string word = word_to_look_up(view.selection->text);
    if (word.empty()) {
        view.dict_card.reset();
        return;
    }
    look_up(view, shelf, word);
}

void look_up(view::View& view, dict::Shelf& shelf, std::string_view word) {
    // Checked before the shelf is asked, since an empty answer alone could not tell "none enabled"
    // from "no definition".
    if (!any_switched_on(shelf)) {
        say("no dictionary is switched on, so " + text::quoted(word) +
            " cannot be looked up. Reading settings, Dictionaries.");
        dictionary_notice(view, word, kNoDictionaryNotice);
        return;
    }
    const std::vector<dict::Answer> answers = shelf.look_up(word, view.language);
    if (answers.empty()) {
        say(text::quoted(word) + " is in none of the dictionaries that are on.");
        dictionary_notice(view, word, kNoDefinitionNotice);
        return;
    }
    std::vector<view::Entry> entries;
    entries.reserve(answers.size());
    // One entry for each answer, in the shelf's order. The entries hold their own copies and are
    // complete before the old card is replaced, so word may point into that card's text.
    for (const auto& a : answers) {
        say(text::quoted(word) + " -> " + text::quoted(a.hit.form) + " in " + text::quoted(a.name) + ", " +
            std::to_string(a.hit.senses.size()) + " sense(s)");
        entries.push_back({a.name, a.hit.headword, sheets::hit_lines(a.hit)});
        // The closing line goes to the entry just added, telling the user that its text was cut
        // short.
        if (a.hit.cut)
            entries.back().lines.push_back({std::string(view::kEntryGoesOn), sheets::Line::Plain, false});
    }
    open_card(view, std::move(entries));
}

void dictionary_notice(view::View& view, std::string_view word, std::string_view notice) {
    // "Dictionary" stands where a real entry has its dictionary's name, and the word serves as
    // both the headword and the first line.
    open_card(view,
              {{"Dictionary",
                std::string(word),
                {{std::string(word), sheets::Line::Plain, true}, {std::string(notice), sheets::Line::Plain, false}}}});
}

}  // namespace velmar_reader::app
