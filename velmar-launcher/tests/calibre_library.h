// A calibre content server on 127.0.0.1 over a small library of an EPUB 2
// and an EPUB 3 book made by pandoc and added with calibredb: the real
// catalogue that the Get books tests browse and download from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"

namespace calibre_library {

// A free TCP port on the loopback address (free when asked).
std::uint16_t spare_port();

struct Server {
    orvell_testing::TempDir dir;
    std::optional<orvell_platform_linux::child::Child> child;
    std::string base;     // "http://127.0.0.1:{port}"
    std::string why_not;  // empty once the server answers

    // Makes the two books and the library (with `more` books besides, each
    // of its own title and author), starts the server with at most
    // items_per_page entries on an OPDS page, and waits until it answers.
    void start(int items_per_page = 1, int more = 0);
    // The one reason to skip: a tool this machine lacks.
    bool tools_missing() const { return why_not.find("not installed") != std::string::npos; }
};

}  // namespace calibre_library
