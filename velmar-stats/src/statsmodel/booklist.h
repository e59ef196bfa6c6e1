// The books the statistics list, kept small: of every book with a Home
// record whose file is still there only its record's name (the digest, held
// as 32 bytes) and the record's time, newest first, ties by digest. A
// library of a million books costs some forty megabytes this way; the
// title, author, percentage and reading record of a book are read again
// when a page shows it (five books at most).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmar_stats::statsmodel {

class BookList {
public:
    // The books of dir's Home records ("{digest}.home"), as Home's row
    // lists them: a record that cannot be read or names no file here is
    // left out.
    static BookList read(const std::filesystem::path& dir);

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // The record name of book i (below size()), without ".home".
    std::string digest(std::size_t i) const;

private:
    struct Entry {
        std::int64_t modified = 0;
        // Index into odd_ for a name that is not 64 lower-case hex digits,
        // else kHex and the digest's bytes in hex.
        std::uint32_t odd = 0;
        std::array<std::uint8_t, 32> hex{};
    };
    static constexpr std::uint32_t kHex = 0xFFFFFFFFu;
    std::vector<Entry> entries_;
    std::vector<std::string> odd_;
};

}  // namespace velmar_stats::statsmodel
