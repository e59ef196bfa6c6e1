/*
 * Forks a child that builds an engine, times the open and sends the milliseconds back through a
 * pipe as one raw double. The parent reads that time first, then reaps the child for its exit
 * status and peak memory.
 */
#include "first_page_child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"

namespace crengine_bench {

ChildOpen open_in_child(const std::filesystem::path& dir, const std::filesystem::path& book, const ChildPage& page,
                        bool counted, const char* name) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!std::getenv("VERBOSE"))
            if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, 2);
        auto e = crengine::engine::Engine::create(dir / "fonts", dir / "data");
        if (!e) {
            std::fprintf(stderr, "%s: %s\n", name, e.error().text().c_str());
            // _exit leaves out the exit handlers and stdio buffers copied from the parent by the
            // fork.
            _exit(2);
        }
        (void)e->set_page_size(page.width, page.height);
        (void)e->set_font_size(page.em);
        (void)e->set_margins(96, 221, 92, 215);
        // Allocated and zeroed before the clock starts, so the buffer adds to the peak but not to
        // the time.
        std::vector<unsigned char> pixels(std::size_t(page.width) * page.height);
        const auto t0 = std::chrono::steady_clock::now();
        auto doc = e->open_first(book);
        if (!doc) {
            std::fprintf(stderr, "%s: %s\n", name, doc.error().text().c_str());
            _exit(3);
        }
        if (!doc->render_page(pixels, page.width)) _exit(3);
        if (counted && !doc->page_count()) _exit(3);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (::write(fds[1], &ms, sizeof ms) != sizeof ms) _exit(4);
        _exit(0);
    }
    ::close(fds[1]);
    ChildOpen r;
    if (pid < 0) {
        ::close(fds[0]);
        return r;
    }
    double ms = -1;
    // With the parent's write end closed, a child that dies early gives end of file here, not an
    // endless wait.
    if (::read(fds[0], &ms, sizeof ms) == sizeof ms) r.ms = ms;
    ::close(fds[0]);
    int status = 0;
    struct rusage use {};
    // ru_maxrss is in kilobytes on Linux. A child that ends badly after writing its time still
    // gives -1 for both fields.
    if (::wait4(pid, &status, 0, &use) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        r.peak_kb = use.ru_maxrss;
    else
        r.ms = -1;
    return r;
}

}  // namespace crengine_bench
