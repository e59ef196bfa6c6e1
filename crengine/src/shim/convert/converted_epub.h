// What the converters share: an EPUB made in memory around the files a
// converter made (make_epub), with its contents.
#pragma once

#include <string>
#include <vector>

#include "book.h"

namespace crengine_shim {

struct TocLine {
    int level;
    std::string title, href;
};

// Completes a book whose entries hold its files: a container, a package
// listing them with the chapters as its spine, and an NCX of the contents.
void make_epub(Book& book, const std::vector<std::string>& chapters, const std::vector<TocLine>& toc);

}  // namespace crengine_shim
