// The book's file as the open opened it: the one descriptor every look at
// the file, its cache identity and its load read through, never its name
// again, and the bytes of it read before the load (its first bytes, which
// tell what it holds; its end, which its cache identity covers), kept for
// the load so that it reads each byte of the file once.
#pragma once

#include <cstdint>
#include <string>

namespace crengine_shim {

class OpenedFile {
public:
    // The descriptor stays its owner's (the open's document) and must
    // outlive this; size is the file's as the open found it.
    OpenedFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd() const noexcept { return fd_; }
    std::uint64_t size() const noexcept { return size_; }
    // The descriptor's own name ("/proc/self/fd/N"), for a library that
    // opens a file only by a name (chmlib, MuPDF's reader of archives): it
    // leads to this open file, whatever the book's own name leads to by
    // now, and is looked up in no folder of the card.
    std::string own_name() const;

    // Up to n bytes from at into out (fewer past the end of the file), the
    // bytes kept taken from memory and only the others read; -1 when the
    // file will not read.
    long read_at(std::uint64_t at, std::size_t n, char* out) const;
    // Exactly the n bytes from at, or false.
    bool read_exactly(std::uint64_t at, std::size_t n, std::string& out) const;
    // The whole file, or false.
    bool read_whole(std::string& out) const;

    // Keeps bytes read from at: the file's start (at 0) or its end (bytes
    // that reach its size), the longest of each; later reads of them are
    // taken from here. (The kept bytes are the file's own, so keeping them
    // changes nothing a reader sees: a reader given the file to read keeps
    // what it reads of its end too.)
    void keep(std::uint64_t at, std::string bytes) const;

private:
    int fd_;
    std::uint64_t size_;
    mutable std::string start_;
    mutable std::uint64_t end_at_ = 0;
    mutable std::string end_;
};

}  // namespace crengine_shim
