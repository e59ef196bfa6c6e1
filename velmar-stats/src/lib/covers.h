// The cover cache: a book's thumbnail as a picture of the toolkit, kept for
// the life of the program once it was read. A picture that is missing or
// does not read is not remembered, so the next page that shows the book
// tries again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include <QImage>

namespace velmar_stats {

class CoverCache {
public:
    explicit CoverCache(std::filesystem::path thumbs) : thumbs_(std::move(thumbs)) {}

    // The cover of the book with this digest, or none.
    std::optional<QImage> lookup(const std::string& digest);

private:
    std::filesystem::path thumbs_;
    std::unordered_map<std::string, QImage> covers_;
};

}  // namespace velmar_stats
