// Shared helpers of the reader's tests: the sample books and running the
// program (scratch folders, variables, tools and log lines are
// orvell_testing's).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

extern char** environ;

namespace reader_test {

namespace fs = std::filesystem;

inline fs::path books() { return fs::path(ORVELL_TESTDATA) / "books"; }

// "... 3 OF 52", the footer's words as read off the glass: the page, or -1.
// Tesseract reads the O as a zero where the number runs into it, as under
// a book without a title ("· 2 OF 3" comes back "*20F3").
inline int page_of(const std::string& footer) {
    static const std::regex number("(\\d+) ?[O0]F ?(\\d+)");
    std::smatch m;
    return std::regex_search(footer, m, number) ? std::stoi(m[1].str()) : -1;
}

struct Run {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines() const { return orvell_testing::unstamped(err); }
    template <class Pred>
    bool any_line(Pred&& pred) const {
        const std::vector<std::string> all = lines();
        return std::any_of(all.begin(), all.end(), pred);
    }
    bool logged(const std::string& line) const {
        for (const auto& l : lines())
            if (l == line) return true;
        return false;
    }
};

// Runs the reader program with the arguments, the current environment
// changed by `env` (a value of nullopt unsets the variable).
inline Run run_reader(const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env = {}) {
    orvell_testing::TempDir io;
    const fs::path out = io / "out", err = io / "err";
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (!env.contains(key)) envs.push_back(kv);
    }
    for (const auto& [k, v] : env)
        if (v) envs.push_back(k + "=" + *v);
    std::vector<char*> envp;
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = VELMAR_READER_PROGRAM;
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Run r;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = orvell_testing::slurp(out);
    r.err = orvell_testing::slurp(err);
    return r;
}

}  // namespace reader_test
