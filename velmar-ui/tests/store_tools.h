// Helpers of the reading-data store tests: scratch folders, files, and the
// diagnostic lines a call printed (without their time stamps).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace store_tools {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "velmar-store-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path operator/(const std::string& name) const { return path / name; }
};

inline void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs f and gives what it printed on standard error, one entry a line, each
// checked to start with the "[ssssss.mmm] " stamp, which is cut off.
template <class F>
std::vector<std::string> said(F&& f) {
    testing::internal::CaptureStderr();
    f();
    std::string all = testing::internal::GetCapturedStderr();
    std::vector<std::string> out;
    static const std::regex stamp(R"(^\[ *[0-9]+\.[0-9]{3}\] )");
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t nl = all.find('\n', at);
        std::string line = all.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? all.size() : nl + 1;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, stamp)) << "no time stamp: " << line;
        out.push_back(m.empty() ? line : m.suffix().str());
    }
    return out;
}

// Sets an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old, had_ = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace store_tools
