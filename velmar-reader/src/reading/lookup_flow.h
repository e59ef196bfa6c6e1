// The reader's side of a dictionary look-up: where the dictionaries are,
// which word of a selection is asked, and how the shelf's answers (or the
// lack of them) become the dictionary card. Runs on the loop's thread and
// changes only the view's card.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dict/shelf.h"
#include "view/view.h"

namespace velmar_reader::app {

inline constexpr std::string_view kNoDictionaryNotice =
    "No dictionary is enabled. Open Reading settings, then Dictionaries.";
inline constexpr std::string_view kNoDefinitionNotice = "No definition found. Try another word, or Search Wikipedia.";

// VELMAR_READER_DICT, or "/usr/share/dict/wordnet" when unset or empty.
std::string dict_dir();
// VELMAR_READER_DICTS, or the card's "dict" folder (under
// orvell_platform::kCardRoot) when unset or empty.
std::string card_dict_dir();

// The shelf of the reading mode: the system dictionary and the card's
// folders, with those settings switched off; one line per dictionary, or
// one that says there is none. The _in form takes the two folders.
dict::Shelf open_dictionaries(const std::vector<std::string>& off);
dict::Shelf open_dictionaries_in(const std::string& system_folder, const std::string& card_folder,
                                 const std::vector<std::string>& off);

// The word a selection's text asks for: its first word, trimmed of
// everything that is neither a letter nor a digit at both ends.
std::string word_to_look_up(std::string_view selection);

// Looks up the selection's word; a word of nothing closes the card.
void look_up_selection(view::View& view, dict::Shelf& shelf);
// Looks the word up and opens the card (or a notice).
void look_up(view::View& view, dict::Shelf& shelf, std::string_view word);
// A one-entry card that says the notice under the word.
void dictionary_notice(view::View& view, std::string_view word, std::string_view notice);

}  // namespace velmar_reader::app
