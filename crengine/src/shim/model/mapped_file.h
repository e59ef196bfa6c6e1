// A book's file mapped read-only, so that an open touches only the pages of
// it that it reads, not the whole file read into memory.
//
// A file on the card can be cut short while it is mapped (replaced or
// truncated by a program beside the reader), and a read of a mapped page
// past its new end raises SIGBUS, which would end the reader. While any
// file is mapped so, a handler of SIGBUS answers a fault inside one of
// these mappings by putting zeroed pages in place of the mapping from the
// faulting page to its end and marking it cut short: the read goes on over
// zeros, and its reader asks cut_short() before it believes what it read
// (BookFile does, and so does every call on an open book). A fault
// anywhere else is passed to the handler that was there before, or taken
// as it would have been without one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace crengine_shim {

class MappedFile {
public:
    // size bytes of the open descriptor fd from its start; null when it
    // cannot be mapped (an empty file, a descriptor that maps nothing, too
    // many files mapped at once): its reader reads the file instead.
    static std::unique_ptr<MappedFile> map(int fd, std::uint64_t size);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {base_, size_}; }
    // Whether a read found the file shorter than it was mapped: the bytes
    // from the first page past its end read as zeros since.
    bool cut_short() const;

private:
    MappedFile(char* base, std::size_t size, int slot) : base_(base), size_(size), slot_(slot) {}
    char* base_;
    std::size_t size_;
    int slot_;
};

}  // namespace crengine_shim
