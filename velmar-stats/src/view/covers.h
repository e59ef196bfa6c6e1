// The cover cache: a book's thumbnail as a picture of the toolkit, kept
// once it was read, so paging back and forth reads no picture twice. It
// holds the covers of the last pages shown (kCovers pictures, the least
// recently shown going first): a library of any size pages in bounded
// memory. A picture that is missing or does not read is not remembered, so
// the next page that shows the book tries again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <QImage>

namespace velmar_stats {

class CoverCache {
public:
    // Twelve pages of five books.
    static constexpr std::size_t kCovers = 60;

    explicit CoverCache(std::filesystem::path thumbs) : thumbs_(std::move(thumbs)) {}

    // The cover of the book with this digest, or none.
    std::optional<QImage> lookup(const std::string& digest);
    std::size_t size() const noexcept { return order_.size(); }

private:
    using Order = std::list<std::pair<std::string, QImage>>;
    std::filesystem::path thumbs_;
    Order order_;  // most recently shown first
    std::unordered_map<std::string, Order::iterator> covers_;
};

}  // namespace velmar_stats
