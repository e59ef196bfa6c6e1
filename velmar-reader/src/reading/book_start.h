// The book's half of the reading mode's start: the book opened and laid out
// (at its first page, or whole for a parked start), its place restored,
// the dictionaries opened and the first page drawn into a surface of its
// own. None of it needs the toolkit, so it runs on a thread of its own
// while the window is made (BookThread); the window takes most of the
// start and the book comes in under it.
//
// The lines keep the order they had one after the other: the book's are
// said as they come, the toolkit's are held until the book is done
// (log::Held on the start's thread), and the first page's are held until
// the start reaches the page.
#pragma once

#include <locale.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "dict/shelf.h"
#include "orvell_platform/error.h"
#include "orvell_platform_linux/log.h"
#include "page/surface.h"
#include "reading/book_open.h"

namespace velmar_reader::app {

struct BookStart {
    OpenResult opened;  // no book: its failure was said, and the status
    bool resumed = false;
    std::string title, author, language;
    dict::Shelf shelf;
    std::unique_ptr<page::Surface> surface;
    orvell_platform::Status drawn;  // the first page; a failure is not said yet
    // The first page's lines, for the start to release where the page is.
    std::unique_ptr<orvell_platform_linux::log::Held> page_lines;
};

// The work itself, on the calling thread.
BookStart start_book(const std::string& book_path, std::uint32_t width, std::uint32_t height, bool first_page);

// start_book on a thread of its own, begun at once: with the locale given
// (the one the program started in, as a start on one thread had it; the
// toolkit sets the process's own) and no signals, which go to the loop's
// thread as before.
class BookThread {
public:
    BookThread(std::string book_path, std::uint32_t width, std::uint32_t height, bool first_page, locale_t locale);
    ~BookThread();
    BookThread(const BookThread&) = delete;
    BookThread& operator=(const BookThread&) = delete;

    // Waits for the book; once only.
    BookStart wait();

private:
    BookStart result_;
    std::thread thread_;
};

}  // namespace velmar_reader::app
