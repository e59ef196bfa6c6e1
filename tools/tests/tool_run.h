// Running a device tool: its program with the captured standard error, or
// its function in this process with both output streams captured.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "orvell_testing/files.h"

namespace tool_test {

inline std::string bin(const std::string& tool) {
    const char* dir = std::getenv("TOOLS_BIN");
    return std::string(dir ? dir : ORVELL_BINARY_DIR "/tools") + "/" + tool;
}

struct Output {
    int status = -1;
    std::string out, err;
};

// Calls fn with standard output and error going to files of dir.
inline Output capture(const std::filesystem::path& dir, const std::function<int()>& fn) {
    std::fflush(stdout);
    std::fflush(stderr);
    auto out_path = dir / "captured.out", err_path = dir / "captured.err";
    int saved_out = dup(1), saved_err = dup(2);
    int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    close(o);
    close(e);
    Output r;
    r.status = fn();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    r.out = orvell_testing::slurp(out_path);
    r.err = orvell_testing::slurp(err_path);
    return r;
}

// Starts a program with its standard error in a file; returns its pid.
inline pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& err) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

inline int reap(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline Output run(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    Output r;
    r.status = reap(spawn(argv, dir / "run.err"));
    r.err = orvell_testing::slurp(dir / "run.err");
    return r;
}

}  // namespace tool_test
