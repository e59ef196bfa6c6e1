// Books a reader cannot read right, made at test time by the tools
// (testdata/books/make-hard-books.py: mutool and qpdf, PNGs written by
// hand): locked.pdf (a user password), owner-only.pdf, and three-page books
// whose second page cannot be drawn (huge-picture.cbz, a PNG declaring
// 60,000 x 60,000; damaged-picture.cbz and .epub; looping-tree.pdf).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace reader_test {

// Makes them in dir; false when a tool is missing or failed.
inline bool make_hard_books(const std::filesystem::path& dir) {
    for (const char* tool : {"mutool", "qpdf", "python3"})
        if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) return false;
    const std::string cmd = "python3 '" + std::string(ORVELL_TESTDATA) + "/books/make-hard-books.py' '" +
                            dir.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The engine's sentence for locked.pdf at path.
inline std::string locked_sentence(const std::filesystem::path& path) {
    return path.string() +
           " is locked by a password: it is encrypted (Standard V5 R6 256-bit AES), and only a reader given its "
           "password can show it; a copy saved without the password opens here.";
}

}  // namespace reader_test
