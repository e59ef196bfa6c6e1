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
        if self.path.startswith('/chunked/'):
            # That many MiB without a length, as a chunked answer.
            self.protocol_version = 'HTTP/1.1'
            self.send_response(200)
            self.send_header('Content-Type', 'application/atom+xml')
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            block = b'<feed>' + b' ' * (65536 - 6)
            try:
                for _ in range(int(self.path.split('/')[2]) * 16):
                    self.wfile.write(b'%x\r\n' % len(block) + block + b'\r\n')
                self.wfile.write(b'0\r\n\r\n')
            except OSError:
                pass
            self.close_connection = True
            return
        if self.path == '/hang':
            time.sleep(3600)
        return super().do_GET()
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, directory=root))
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// The stand-in for the services behind the weather and sync helpers: a
// place search ("/v1/search?name=") and a forecast ("/v1/forecast") as the
// weather service answers them, and a progress-sync server's accounts
// ("/users/create", "/users/auth") with one known user, "reader", whose
// password is "secret". Every request is logged to the folder's
// "requests.log".
inline constexpr const char* kServiceServer = R"(import http.server, json, sys, urllib.parse
log = open(sys.argv[1] + '/requests.log', 'a')
users = {'reader': '5ebe2294ecd0e0f08eab7690d2a6ee69'}
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def answer(self, code, doc):
        body = json.dumps(doc).encode()
        self.send_response(code)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        u = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(u.query)
        log.write('GET ' + self.path + '\n')
        log.flush()
        if u.path == '/v1/search':
            name = q.get('name', [''])[0]
            if name == 'Nowhere':
                return self.answer(200, {'generationtime_ms': 0.2})
            if name == 'Evil':
                return self.answer(200, {'results': [{'name': 'Evil\nweather-units=imperial\ndark-mode=on',
                    'latitude': 1.5, 'longitude': 2.25, 'country': 'Bell\u0007land'}]})
            return self.answer(200, {'results': [
                {'name': name, 'latitude': 52.52, 'longitude': 13.405, 'admin1': 'Land', 'country': 'Country'},
                {'name': name + ' Two', 'latitude': -33.9249, 'longitude': 18.4241}]})
        if u.path == '/v1/forecast':
            return self.answer(200, {
                'current': {'weather_code': 2, 'temperature_2m': 20.4, 'apparent_temperature': 19,
                            'relative_humidity_2m': 64.5, 'wind_speed_10m': 10},
                'daily': {'time': ['2024-05-02', '2024-05-03'], 'weather_code': [3, 61],
                          'temperature_2m_max': [22, 18], 'temperature_2m_min': [11, 9],
                          'precipitation_probability_max': [10, 80]}})
        if u.path == '/users/auth':
            if users.get(self.headers.get('x-auth-user')) == self.headers.get('x-auth-key'):
                return self.answer(200, {'authorized': 'OK'})
            return self.answer(401, {'message': 'Unauthorized'})
        self.answer(404, {'message': 'Nothing here'})
    def do_POST(self):
        u = urllib.parse.urlparse(self.path)
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        log.write('POST ' + self.path + ' ' + body.decode() + '\n')
        log.flush()
        if u.path != '/users/create':
            return self.answer(404, {})
        doc = json.loads(body)
        if doc['username'] in users:
            return self.answer(402, {'message': 'Username is already registered.'})
        if doc['username'] == 'chatty':
            return self.answer(201, {'message': 'x' * 500})
        users[doc['username']] = doc['password']
        self.answer(201, {'username': doc['username']})
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// Writes an EPUB whose package says version ("2.0", "3.0"), padded with
// padding stored bytes; the file's bytes.
std::string make_epub(const fs::path& path, const std::string& version, std::size_t padding = 0);

// Whether any process's command line mentions marker (a run's files).
bool process_mentions(const std::string& marker);

}  // namespace web_standins
