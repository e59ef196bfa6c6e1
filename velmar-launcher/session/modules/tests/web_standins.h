// Stand-in peers on 127.0.0.1 for the pages that talk to the network
// through outside helpers: a small Python web server the test programs,
// the books it serves, and a look for processes a run left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "orvell_platform_linux/child.h"

namespace web_standins {

namespace fs = std::filesystem;

// A Python web server run from script (its argument the folder it serves),
// which prints its port on the first line once it listens. Stopped with
// everything it started when the object goes.
class Server {
public:
    // Starts it; false (with why set) when it did not come up.
    bool start(const fs::path& script, const fs::path& folder);
    const std::string& base() const { return base_; }  // "http://127.0.0.1:{port}"
    std::string why;

private:
    std::optional<orvell_platform_linux::child::Child> child_;
    std::string base_;
};

// The catalogue stand-in: serves the folder's files and, beside them,
// "/slow/{ms}/{name}" (the file in 20 pieces, ms apart, its length said
// first) and "/hang" (never answers).
inline constexpr const char* kCatalogueServer = R"(import functools, http.server, os, sys, time
root = sys.argv[1]
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path.startswith('/slow/'):
            _, _, ms, name = self.path.split('/', 3)
            data = open(os.path.join(root, name), 'rb').read()
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            step = max(1, len(data) // 20)
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(int(ms) / 1000)
            return
        if self.path == '/hang':
            time.sleep(3600)
        return super().do_GET()
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, directory=root))
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// Writes an EPUB whose package says version ("2.0", "3.0"), padded with
// padding stored bytes; the file's bytes.
std::string make_epub(const fs::path& path, const std::string& version, std::size_t padding = 0);

// Whether any process's command line mentions marker (a run's files).
bool process_mentions(const std::string& marker);

}  // namespace web_standins
