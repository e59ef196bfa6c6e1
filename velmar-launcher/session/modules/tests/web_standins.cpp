/*
 * Starts a Python web server as a child process, builds small books and looks for processes left
 * over from a run. The server counts as up once its first output line, the port, has arrived. Each
 * book comes from a Python script that is written, run and removed within one call.
 */
#include "web_standins.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace web_standins {

namespace ch = orvell_platform_linux::child;

bool Server::start(const fs::path& script, const fs::path& folder) {
    ch::Command plan;
    plan.argv = {orvell_testing::kPython, script.string(), folder.string()};
    plan.out = ch::Stream::Capture;
    plan.err = ch::Stream::Null;
    auto started = ch::start(plan);
    if (!started) {
        why = "the stand-in server did not start: " + started.error().text();
        return false;
    }
    child_ = std::move(*started);
    // Its port, or its end.
    bool ended = false;
    // The newline is the signal, not the first byte: output cut off at 402 must not pass for port
    // 40213.
    const auto said = [&] { return child_->output().find('\n') != std::string::npos; };
    (void)orvell_testing::within(
        orvell_testing::kGuard, [&] { return ended || said(); },
        [&] {
            ended = child_->pump().has_value();
            if (!ended && !said()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    // Tested whether or not the child has ended, so a port line that came with its last output
    // still counts.
    if (said()) {
        const std::string& out = child_->output();
        base_ = "http://127.0.0.1:" + out.substr(0, out.find('\n'));
        return true;
    }
    why = "the stand-in server never said its port";
    return false;
}

std::string make_epub(const fs::path& path, const std::string& version, std::size_t padding) {
    // The whole file name is kept, so book.epub gets book.epub.py and two books in one folder have
    // separate scripts.
    const fs::path script = path.parent_path() / (path.filename().string() + ".py");
    orvell_testing::put(
        script,
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.writestr('mimetype', 'application/epub+zip', zipfile.ZIP_STORED)\n"
        "z.writestr('META-INF/container.xml', '<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
        "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>')\n"
        "z.writestr('OEBPS/content.opf', '<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/"
        "2007/opf\" version=\"' + sys.argv[2] + '\" unique-identifier=\"id\"><metadata xmlns:dc=\"http:/"
        "/purl.org/dc/elements/1.1/\"><dc:title>T</dc:title></metadata><manifest/><spine/></package>')\n"
        "z.writestr('OEBPS/padding.bin', bytes(i * 7 % 251 for i in range(int(sys.argv[3]))), "
        "zipfile.ZIP_STORED)\n"
        "z.close()\n");
    // The paths are quoted but version is not, so it must be one plain shell word such as 3.0. The
    // padding entry is stored uncompressed: a padding of 1000 adds 1000 bytes of data.
    orvell_testing::run(std::string(orvell_testing::kPython) + " " + orvell_testing::sh(script.string()) + " " +
                        orvell_testing::sh(path.string()) + " " + version + " " + std::to_string(padding));
    fs::remove(script);
    return orvell_testing::slurp(path);
}

// The match is a plain substring, so run1 also finds run12. Null bytes separate the arguments in
// cmdline, so a marker spanning two arguments with a space is not found. If /proc cannot be listed
// the answer is false.
bool process_mentions(const std::string& marker) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends while it is read is no process of the run.
        const auto line = orvell_testing::proc_file(std::stoi(name), "cmdline");
        if (line && line->find(marker) != std::string::npos) return true;
    }
    return false;
}

}  // namespace web_standins
