// Engines written for the tests: small shell programs that speak (or fail
// to speak) the lines GNU Chess speaks, made executable in a scratch folder.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "orvell_testing/files.h"

namespace stand_in {

// Writes `body` as an executable shell program named `name` in dir.
inline std::string engine(const orvell_testing::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir.file(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
}

// What a stand-in says and does first, as GNU Chess does: a word once it is
// up, before it is spoken to (its "Chess"), and the filler it is kept going
// with until then (lines of a NUL, which the shell reads as blank ones)
// passed over as nothing.
inline const std::string kGreets = "echo Chess\n";
inline const std::string kSkipsFiller = "  [ -z \"$line\" ] && continue\n";

// The stand-in that notes every line it hears in "heard" (in its working
// folder) and answers "go" with `answer` and "ping N" with "pong N".
inline std::string listener(const orvell_testing::TempDir& dir, const std::string& answer = "move b8c6",
                            const std::string& on_protover = "") {
    return engine(dir, "listener",
                  kGreets + "while IFS= read -r line; do\n" + kSkipsFiller +
                      "  printf '%s\\n' \"$line\" >> heard\n"
                      "  case \"$line\" in\n"
                      "    go) printf '%s\\n' '" +
                      answer +
                      "' ;;\n"
                      "    ping*) echo \"pong ${line#ping }\" ;;\n"
                      "    'protover 2') " +
                      (on_protover.empty() ? std::string(":") : on_protover) +
                      " ;;\n"
                      "    quit) exit 0 ;;\n"
                      "  esac\n"
                      "done");
}

// A stand-in that offers ping: it speaks first, notes every line in
// "heard", answers "protover 2" with the offer and then a result a test can
// wait for (by then the offer has been read), and acts on other lines by
// the shell case arms `arms`.
inline std::string offering_ping(const orvell_testing::TempDir& dir, const std::string& name, const std::string& arms) {
    return engine(dir, name,
                  kGreets + "while IFS= read -r line; do\n" + kSkipsFiller +
                      "  printf '%s\\n' \"$line\" >> heard\n"
                      "  case \"$line\" in\n"
                      "    'protover 2') echo 'feature ping=1 done=1'; echo '1-0 {ready}' ;;\n" +
                      arms +
                      "  esac\n"
                      "done");
}

// Polls `done` until it says yes or the time is up; the limit is a guard
// for a busy machine, never a measurement.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The app runs with SIGPIPE ignored; so do the tests that write to engines
// that have gone.
struct IgnoreSigpipe {
    IgnoreSigpipe() { ::signal(SIGPIPE, SIG_IGN); }
};

}  // namespace stand_in
