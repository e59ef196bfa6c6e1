// The books the statistics list, kept small: of every book with a Home
// record whose file is still there only its record's name (the digest, held
// as 32 bytes) and the record's time, newest first, ties by digest. A
// library of a million books costs some 36 megabytes this way; the title,
// author, percentage and reading record of a book are read again when a
// page shows it (five books at most).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmar_stats::statsmodel {

class BookList {
public:
    // The books of dir's Home records ("{digest}.home"), as Home's row
    // lists them: a record that cannot be read or names no file here is
    // left out. A million records take seconds to read, so `stopped` is
    // asked now and then; once it says yes the list ends where it got to
    // (the program is leaving).
    static BookList read(const std::filesystem::path& dir, const std::function<bool()>& stopped = {});

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // The record name of book i (below size()), without ".home".
    std::string digest(std::size_t i) const;

private:
    // 36 bytes a book: the record's time in whole seconds (0 before 1970,
    // the largest 32-bit count from 2106) and the digest's bytes; a name
    // that is not 64 lower-case hex digits is kept whole in odd_, and its
    // entry holds its index there.
    struct Entry {
        std::uint32_t modified = 0;
        std::array<std::uint8_t, 32> hex{};
    };
    static_assert(sizeof(Entry) == 36);
    std::vector<Entry> entries_;
    // Entries by index whose name is odd_[i].second, in index order.
    std::vector<std::pair<std::uint32_t, std::string>> odd_;
    const std::string* odd_name(std::size_t i) const;
};

}  // namespace velmar_stats::statsmodel
