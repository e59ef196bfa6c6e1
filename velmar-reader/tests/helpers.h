// Shared helpers of the reader's tests: temporary folders, environment
// variables for one scope, captured log lines, and running the program.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace reader_test {

namespace fs = std::filesystem;

inline fs::path books() { return fs::path(ORVELL_TESTDATA) / "books"; }

struct TempDir {
    fs::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/velmar-reader-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const fs::path& p) const { return path / p; }
    fs::path file(const fs::path& name, const std::string& bytes) const
    {
        const fs::path p = path / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets (or with nullptr unsets) an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name)
    {
        if (const char* old = ::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    EnvVar(const char* name, const std::string& value) : EnvVar(name, value.c_str()) {}
    ~EnvVar()
    {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The lines of a text, without the time stamp each diagnostic line starts
// with (which must be there).
inline std::vector<std::string> unstamped(const std::string& all)
{
    std::vector<std::string> out;
    static const std::regex stamp(R"(^\[ *[0-9]+\.[0-9]{3}\] )");
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t nl = all.find('\n', at);
        std::string line = all.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? all.size() : nl + 1;
        std::smatch m;
        if (std::regex_search(line, m, stamp)) out.push_back(m.suffix().str());
        else out.push_back(line);
    }
    return out;
}

// The diagnostic lines f writes, without their time stamps.
template <class F>
std::vector<std::string> said(F&& f)
{
    testing::internal::CaptureStderr();
    f();
    return unstamped(testing::internal::GetCapturedStderr());
}

struct Run {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines() const { return unstamped(err); }
    template <class Pred>
    bool any_line(Pred&& pred) const
    {
        const std::vector<std::string> all = lines();
        return std::any_of(all.begin(), all.end(), pred);
    }
    bool logged(const std::string& line) const
    {
        for (const auto& l : lines())
            if (l == line) return true;
        return false;
    }
};

// Runs the reader program with the arguments, the current environment
// changed by `env` (a value of nullopt unsets the variable).
inline Run run_reader(const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env = {})
{
    TempDir io;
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
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

inline bool have(const char* program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Runs a shell command and gives its standard output; none when it failed.
inline std::optional<std::string> shell(const std::string& cmd)
{
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    if (status != 0) return std::nullopt;
    return out;
}

}  // namespace reader_test
