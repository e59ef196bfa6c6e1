// Captures what this process writes to standard error while it is alive.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

// Points descriptor 2 at an unlinked temporary file for the object's lifetime, and the destructor
// puts the earlier target back. text() rereads that file from its start on each call, and count()
// searches the result.
class StderrCapture {
public:
    StderrCapture() {
        char tmpl[] = "/tmp/orvell-stderr-XXXXXX";
        fd_ = ::mkstemp(tmpl);
        ::unlink(tmpl);
        saved_ = ::dup(2);
        ::dup2(fd_, 2);
    }
    ~StderrCapture() {
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(fd_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far, with each line's time stamp removed.
    std::string text() const {
        std::string all;
        char buf[4096];
        ssize_t n;
        off_t off = 0;
        // Descriptor 2 shares this file's offset, which pread leaves alone; a plain read or seek
        // would move where the next message lands.
        while ((n = ::pread(fd_, buf, sizeof buf, off)) > 0) {
            all.append(buf, static_cast<std::size_t>(n));
            off += n;
        }
        std::string out;
        std::size_t pos = 0;
        while (pos < all.size()) {
            std::size_t end = all.find('\n', pos);
            // A last line without a newline is kept, and gains one below.
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(pos, end - pos);
            if (!line.empty() && line[0] == '[') {
                // "[0.5] ready" becomes "ready"; a line without "] " stays whole.
                auto close = line.find("] ");
                if (close != std::string::npos) line = line.substr(close + 2);
            }
            out += line + "\n";
            pos = end + 1;
        }
        return out;
    }

    // How many times needle occurs in the captured text.
    int count(const std::string& needle) const {
        const std::string t = text();
        int n = 0;
        // Steps by one character, so overlaps count: "aa" is found twice in "aaa".
        for (std::size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1)) ++n;
        return n;
    }

private:
    int fd_ = -1;
    int saved_ = -1;
};
