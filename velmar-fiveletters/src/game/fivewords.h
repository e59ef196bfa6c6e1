// The five-letter game's dictionary: words.txt from the app folder, read
// once. It says whether a typed row is a word, which word a day has, and
// which word a practice round uses.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_fiveletters::fivewords {

class WordList {
public:
    // The whole file: one word a line, "#" comments and blank lines
    // allowed, strictly ascending. The first fault ends the reading.
    static std::expected<WordList, std::string> parse(std::string_view text);

    std::size_t size() const { return words_.size(); }
    std::string_view at(std::size_t i) const { return words_[i]; }

    bool contains(std::string_view word) const;
    // Every word once in each stretch of size() days, in an order fixed by
    // the list alone.
    std::string_view for_day(std::int64_t day) const;
    // Advances the xorshift state and picks with it.
    std::string_view random(std::uint64_t& state) const;

private:
    std::vector<std::string> words_;
};

}  // namespace velmar_fiveletters::fivewords
