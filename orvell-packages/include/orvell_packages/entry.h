// The command line of orvell-packages: one verb per run, one result line on
// standard output, one message on standard error after a failure.
//
//   orvell-packages check FILE | activate ID | commit | recover
//                   | verify FILE EMPTY-DIRECTORY VERIFIER PUBLIC-KEY
//
// Every verb but verify runs on a reMarkable 1 or 2 only and under the
// worker lock packages/worker.lock (flock, never waited for).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orvell_packages/manifest.h"

namespace orvell_packages {

// The one installation root the program works on; the session's default.
inline constexpr const char* kInstallRoot = "/home/root/orvell-dev";

// How `systemctl is-active --quiet orvell.service` ended.
struct ServiceStatus {
    bool exited = false;  // false: killed by a signal
    int status = 0;
};

// The session service as systemd reports it. The real one starts
// systemctl through the search path with this process's standard streams;
// a test hands in its own answer.
using SessionServiceQuery = std::function<Result<ServiceStatus>()>;
Result<ServiceStatus> systemctl_session_status();

// Whether a runtime update may go on after that answer: only "the service is
// not running" lets it. 0 (running) refuses with "Stop the Orvell session
// before applying a runtime update"; any other status, a death by signal or
// a start failure refuses too, since the session may well be running.
Status session_is_stopped(const Result<ServiceStatus>& answer);

struct Entry {
    std::filesystem::path root = kInstallRoot;
    std::filesystem::path model_file = "/proc/device-tree/model";
    SessionServiceQuery session_status = systemctl_session_status;
};

// Runs one verb (args without the program's name) and answers the exit
// status; the result line and the message are printed here.
int main(const std::vector<std::string>& args, const Entry& entry = {});

// Passes on a reMarkable 1 or 2 only ("Package worker does not match this
// device and architecture").
Status check_worker_device(const std::filesystem::path& model_file = "/proc/device-tree/model");

// <root>/package-keys/primary.pub, then <root>/package-keys/reserve.pub.
std::vector<std::filesystem::path> trusted_keys(const std::filesystem::path& root);

}  // namespace orvell_packages
