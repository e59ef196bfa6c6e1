// A 50 MB book taken from a catalogue as the Get books page takes it (the
// catalogue helper slate-opds under the progress run on a worker thread,
// the loop polling every 10 ms, the EPUB version read, the book flushed
// and linked into Books, the stage removed) against curl alone fetching
// the same file from the same local server. Rounds alternate; the medians
// and their ratio are printed, with the helper under the progress run alone
// (no placement) to show what the flush to storage costs.
//
//     build/velmar-launcher/velmar_launcher_get_books_bench [rounds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "features/catalogues/catalogues.h"
#include "features/catalogues/opds/helper.h"
#include "orvell_platform_linux/child.h"

namespace fs = std::filesystem;
namespace cat = velmar_launcher::features::catalogues;
namespace child = orvell_platform_linux::child;
using Clock = std::chrono::steady_clock;

namespace {

// Port 0 lets the system pick a free port, which the script prints as its first line. The flush
// matters: Python buffers output that goes to a pipe, and main waits for that line before it
// fetches anything.
constexpr const char* kServer = R"(import functools, http.server, sys
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(H, directory=sys.argv[1]))
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// A stored EPUB 3 of size bytes.
constexpr const char* kBook = R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('mimetype', 'application/epub+zip', zipfile.ZIP_STORED)
z.writestr('META-INF/container.xml', '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>')
z.writestr('content.opf', '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/><manifest/><spine/></package>')
z.writestr('padding.bin', bytes(i * 7 % 251 for i in range(int(sys.argv[2]))), zipfile.ZIP_STORED)
z.close()
)";

// Sorts its own copy, so the caller's rounds keep their order. For an even count it takes the
// upper of the two middle values: four rounds give index 2, the third smallest. The vector must
// hold at least one value.
double median_ms(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The time covers all of f, its checks and the removal of its file included. A false result ends
// the program, so no failed run gets into the medians.
double time_ms(const std::function<bool()>& f) {
    const auto t0 = Clock::now();
    if (!f()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Waits for the child to end. A child that could not be started counts as a failure, just as a
// non-zero exit status does.
bool run(const std::vector<std::string>& argv) {
    child::Command plan;
    plan.argv = argv;
    plan.out = child::Stream::Null;
    plan.err = child::Stream::Null;
    auto c = child::start(plan);
    if (!c) return false;
    return c->wait().status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/get-books-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const fs::path www = dir / "www", root = dir / "root";
    fs::create_directories(www);
    fs::create_directories(root / "books");
    fs::create_directories(root / "bin");
    fs::create_symlink(SLATE_OPDS_PROGRAM, root / "bin/slate-opds");
    // Each temporary stream is closed at the end of its statement, so both scripts are whole on
    // disk before Python opens them.
    std::ofstream(dir / "server.py") << kServer;
    std::ofstream(dir / "book.py") << kBook;
    // 52428800 is 50 x 1024 x 1024 and counts the padding entry alone; the other entries and the
    // zip headers come on top.
    if (!run({"/usr/bin/python3", (dir / "book.py").string(), (www / "book.epub").string(), "52428800"})) {
        std::fprintf(stderr, "could not make the book\n");
        return 1;
    }
    // The exact size is read back from the file because it is both handed to the downloads and
    // compared with the placed book.
    const std::uint64_t size = fs::file_size(www / "book.epub");

    child::Command plan;
    plan.argv = {"/usr/bin/python3", (dir / "server.py").string(), www.string()};
    plan.err = child::Stream::Null;
    auto server = child::start(plan);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", server.error().message.c_str());
        return 1;
    }
    // Waiting for the newline, not just for some output, keeps a half-read port number out of the
    // address.
    while (server->output().find('\n') == std::string::npos) {
        server->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string url =
        "http://127.0.0.1:" + server->output().substr(0, server->output().find('\n')) + "/book.epub";

    auto prefs = std::make_shared<velmar_launcher::modules::HomePreferences>();
    auto page = cat::Catalogues::load(root, prefs);
    page->browser.catalogue_name = "Bench";
    const velmar_launcher::modules::Navigation nav{"get-books", ""};
    cat::Page view;
    // The path is made of the catalogue name set above and the title and writer given to
    // start_download below; all three have to agree, or file_size throws when it looks for the
    // book.
    const fs::path placed = root / "books/Bench/Book - Writer.epub";

    std::vector<double> alone, session, helper_only;
    std::atomic<bool> cancel{false};
    // The three ways take turns within each round, so a slow spell of the machine falls on all of
    // them and not on one.
    for (int i = 0; i < rounds; ++i) {
        alone.push_back(time_ms([&] {
            const bool ok = run({"/usr/bin/curl", "--fail", "--silent", "--output", (dir / "curl.epub").string(), url});
            fs::remove(dir / "curl.epub");
            return ok;
        }));
        session.push_back(time_ms([&] {
            page->start_download("Book", "Writer", url, size);
            // The page holds its helper for as long as the download is under way. With a sleep of
            // 10 ms between polls, the measured time can run some 10 ms past the end of the work.
            while (page->helper) {
                page->poll(nav, view);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const bool ok = fs::file_size(placed) == size;
            // Removed so that the next round places its book under the same free name.
            fs::remove(placed);
            return ok;
        }));
        helper_only.push_back(time_ms([&] {
            auto args = velmar_launcher::opds::download_command(root, url, dir / "helper.epub", size);
            auto out = velmar_launcher::machinery::run_progress({*args}, std::chrono::minutes(5), cancel,
                                                                [](std::string_view) {});
            fs::remove(dir / "helper.epub");
            return out && out->success;
        }));
    }
    // Overwriting the held child comes before remove_all, since the server still serves from that
    // folder.
    server = std::unexpected(orvell_platform::Error::other("stopped"));  // kills the server's group
    fs::remove_all(dir);
    // Both ratios are taken against curl: 100 ms for curl and 150 ms for the page print as 1.50.
    const double a = median_ms(alone), s = median_ms(session), h = median_ms(helper_only);
    std::printf(
        "50 MB book: curl alone %.1f ms; Get books (slate-opds, progress run, flushed and placed) %.1f ms, "
        "ratio %.2f; slate-opds under the progress run alone %.1f ms, ratio %.2f\n",
        a, s, s / a, h, h / a);
    return 0;
}
