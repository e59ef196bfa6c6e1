// Word 97 documents (DOC), read with libwv into one XHTML chapter: the
// document's paragraphs as paragraphs, its line breaks as breaks, field
// codes left out (their results kept). Made into an EPUB in memory like
// the other converted formats.
//
// libwv trusts the document's own offsets and reads far out of bounds on a
// damaged file, so it never runs in the reader, nor is it even loaded
// there: the helper program crengine-doc (src/doc_helper/, with the
// reading itself in paragraphs.cpp) reads the document with it and writes
// the paragraphs to its standard output, started through the device
// layer's child runner with a time limit and a bound on its output (and a
// memory limit it sets itself). A helper that fails, crashes or runs over
// its time is a clear open error.
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "book.h"
#include "opened_file.h"
#include "xml.h"

namespace crengine_shim {

namespace {

std::string& doc_helper_override() {
    static std::string path;
    return path;
}

std::chrono::milliseconds& doc_time_limit() {
    static std::chrono::milliseconds limit{30000};
    return limit;
}

// The helper installed beside the reader's other programs, else the one of
// the build tree this engine was built in.
std::string doc_helper() {
    if (!doc_helper_override().empty()) return doc_helper_override();
    struct stat st;
    if (::stat(CRENGINE_DOC_HELPER_INSTALLED, &st) == 0) return CRENGINE_DOC_HELPER_INSTALLED;
    return CRENGINE_DOC_HELPER_BUILT;
}

}  // namespace

void set_doc_helper(const std::string& path, std::chrono::milliseconds time_limit) {
    doc_helper_override() = path;
    doc_time_limit() = time_limit;
}

bool load_doc(const std::string& path, const OpenedFile& file, Book& book, std::string& error) {
    // The helper reads the file the open opened, handed in as its standard
    // input: libwv opens a file only by a name, so it is given that
    // descriptor's own.
    orvell_platform_linux::child::Command plan;
    plan.argv = {doc_helper(), "/proc/self/fd/0"};
    plan.input_fd = file.fd();
    plan.time_limit = doc_time_limit();
    plan.output_limit = std::size_t(kDocTextLimit) + 1;
    plan.err = orvell_platform_linux::child::Stream::Capture;
    auto ran = orvell_platform_linux::child::run(plan);
    if (!ran) {
        error = "the Word document reader could not start (" + ran.error().text() + ")";
        return false;
    }
    if (!ran->succeeded()) {
        // The helper's own sentence is its last line; libwv may have
        // written warnings before it.
        std::string said = ran->err;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
        if (const auto nl = said.rfind('\n'); nl != std::string::npos) said.erase(0, nl + 1);
        if (ran->status > 0 && !said.empty())
            error = said;
        else
            error = "the Word document reader stopped on this document (" + ran->describe() + ")";
        return false;
    }
    if (ran->out_truncated) {
        error = "the Word document's text is larger than the " + std::to_string(kDocTextLimit >> 20) + " MB read";
        return false;
    }
    book.title.clear();
    make_single_document_epub(book, path, ran->out);
    return true;
}

}  // namespace crengine_shim
