// For tests: what the calibre daemon keeps in a books folder for the books
// it was sent, written as the daemon writes it, so that the screens' tests
// can put calibre's metadata beside a book as a calibre connection leaves it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvell_testing/files.h"

namespace calibre_kept {

struct Record {
    std::string lpath;   // relative to the books folder
    std::uint64_t size;  // of the file calibre sent
    std::string title;
    std::vector<std::string> authors;
    std::string series;  // empty: none
    std::optional<double> series_index;
    std::string thumbnail_base64;  // empty: none
};

inline std::string line_of(const Record& r) {
    using Json = nlohmann::json;
    Json j = {{"author_sort", ""},
              {"authors", r.authors},
              {"languages", Json::array()},
              {"last_modified", "2026-12-01T10:00:00+00:00"},
              {"lpath", r.lpath},
              {"series", r.series.empty() ? Json() : Json(r.series)},
              {"series_index", r.series_index ? Json(*r.series_index) : Json()},
              {"size", r.size},
              {"tags", Json::array()},
              {"title", r.title},
              {"uuid", "6f0b6a9e-0c4b-4f8e-9d55-" + std::to_string(std::hash<std::string>{}(r.lpath) % 1000000000000)}};
    j["thumbnail"] = r.thumbnail_base64.empty() ? Json() : Json::array({60, 80, r.thumbnail_base64});
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Replaces what the books folder keeps with these records.
inline void put(const std::filesystem::path& books, const std::vector<Record>& records) {
    std::string text = R"({"format":"velmar-ravidura calibre books","version":1})";
    text += '\n';
    for (const Record& r : records) text += line_of(r) + '\n';
    orvell_testing::put(books / ".velmar-calibre-books.jsonl", text);
}

}  // namespace calibre_kept
