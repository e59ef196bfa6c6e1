/*
 * Builds a small library of pandoc-made EPUBs with calibredb, then runs calibre-server over it and
 * polls its OPDS address with curl until it answers. Each step uses what the one before it left in
 * the temporary folder, so start() returns at the first that fails. It has no return value: the
 * outcome is in why_not, which callers read before using base.
 */
#include "calibre_library.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace calibre_library {

using orvell_testing::sh;

// The port in the zeroed address is 0, which lets the kernel choose a free one at bind;
// getsockname then reads back its choice. Closing the socket gives the port up again, so the
// number is not reserved for the caller.
std::uint16_t spare_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

void Server::start(int items_per_page, int more) {
    for (const char* tool : {"calibre-server", "calibredb", "pandoc", "curl"})
        if (!orvell_testing::have(tool)) {
            // tools_missing() searches for the words "not installed", so they must stay in this
            // message and out of the others, which tell of failures and not of a reason to skip.
            why_not = std::string(tool) + " is not installed";
            return;
        }
    // calibre's own scratch folders go in the test's folder too, so that
    // a server ended by the test leaves none behind in /tmp.
    std::string env = "HOME=" + sh(dir.path.string()) +
                      " QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + sh(dir.path.string()) +
                      " TMPDIR=" + sh(dir.path.string()) + " ";
    dir.file("two.md", "---\ntitle: Second Book\nauthor: Two Writer\n---\n\n# One\n\nText.\n");
    dir.file("three.md", "---\ntitle: Third Book\nauthor: Three Writer\n---\n\n# One\n\nText.\n");
    std::string d = sh(dir.path.string());
    if (!orvell_testing::run("cd " + d +
                             " && pandoc -t epub2 -o two.epub two.md && pandoc -t epub3 -o three.epub "
                             "three.md")) {
        why_not = "pandoc could not make the sample books";
        return;
    }
    std::string files = "two.epub three.epub";
    // With more = 2 this makes more-1.epub and more-2.epub; with 0 the library holds just the two
    // books above.
    for (int i = 1; i <= more; ++i) {
        const std::string n = "more-" + std::to_string(i);
        dir.file(n + ".md", "---\ntitle: Shelf Book " + std::to_string(i) + "\nauthor: Writer " + std::to_string(i) +
                                "\n---\n\n# One\n\nText.\n");
        if (!orvell_testing::run("cd " + d + " && pandoc -t epub3 -o " + n + ".epub " + n + ".md")) {
            why_not = "pandoc could not make the sample books";
            return;
        }
        files += " " + n + ".epub";
    }
    // calibredb refuses to run while any other calibre program of this
    // user (another test's server, say) runs: wait for its turn.
    bool made = false;
    // The result is assigned to made inside the check, so that it can be tested after the wait
    // ends.
    orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            return made = orvell_testing::run("cd " + d + " && " + env + "calibredb add --with-library lib " + files +
                                              " >/dev/null 2>&1")
                              .has_value();
        },
        std::chrono::milliseconds(500));
    if (!made) {
        why_not = "calibredb could not make the sample library";
        return;
    }
    std::uint16_t port = spare_port();
    namespace ch = orvell_platform_linux::child;
    ch::Command plan;
    // These arguments and the environment below are passed as separate strings, so the paths go in
    // without the sh() quoting that the shell commands need.
    plan.argv = {"/usr/bin/calibre-server",
                 "--port",
                 std::to_string(port),
                 "--listen-on",
                 "127.0.0.1",
                 "--max-opds-items",
                 std::to_string(items_per_page),
                 (dir.path / "lib").string()};
    plan.env = ch::environment_with({"HOME=" + dir.path.string(), "QT_QPA_PLATFORM=offscreen",
                                     "XDG_RUNTIME_DIR=" + dir.path.string(), "TMPDIR=" + dir.path.string()});
    plan.out = ch::Stream::Null;
    plan.err = ch::Stream::Null;
    base = "http://127.0.0.1:" + std::to_string(port);
    // Until the server answers (it is a Python program, slow to start on a
    // busy machine); one that gave up because another calibre program ran
    // is started again.
    bool failed = false;
    const bool answered = orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            if (failed) return true;
            if (!child || !child->running()) {
                auto started = ch::start(plan);
                if (!started) {
                    why_not = "calibre-server did not start: " + started.error().text();
                    // True ends the wait although nothing runs. answered is then true as well,
                    // which keeps the last line from replacing this reason.
                    return failed = true;
                }
                child = std::move(*started);
            }
            return orvell_testing::run("curl -sf -o /dev/null " + sh(base + "/opds")).has_value();
        },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            // child is set by now: the check has either filled it or returned true.
            child->pump();
        });
    if (!answered) why_not = "calibre-server never answered";
}

}  // namespace calibre_library
