// Small helpers for the codec tests: run a real tool and read what it says,
// make scratch folders. The real tools (sha256sum, md5sum, zip, python3) are
// the oracles the codecs are checked against.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "velmar_ui/zip.h"

namespace codec_tools {

// Runs a shell command, returns its standard output, or nothing when it
// could not run or exited non-zero.
inline std::optional<std::string> run(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    if (rc != 0) return std::nullopt;
    return out;
}

inline bool have(const std::string& tool) {
    return run("command -v " + tool + " >/dev/null 2>&1").has_value();
}

// Single-quoted for the shell.
inline std::string sh(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spill(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// A ZIP archive of stored members, as simple as the format allows.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members) {
    auto le16 = [](std::string& s, std::uint32_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char((v >> 8) & 0xFF));
    };
    auto le32 = [&](std::string& s, std::uint32_t v) {
        le16(s, v & 0xFFFF);
        le16(s, v >> 16);
    };
    std::string body, dir;
    for (const auto& [name, data] : members) {
        const auto offset = static_cast<std::uint32_t>(body.size());
        const auto size = static_cast<std::uint32_t>(data.size());
        const std::uint32_t crc = velmar_ui::zip::crc32(data);
        body += "PK\x03\x04";
        le16(body, 10);
        le16(body, 0);
        le16(body, 0);
        le32(body, 0);
        le32(body, crc);
        le32(body, size);
        le32(body, size);
        le16(body, static_cast<std::uint32_t>(name.size()));
        le16(body, 0);
        body += name + data;
        dir += "PK\x01\x02";
        le16(dir, 20);
        le16(dir, 10);
        le16(dir, 0);
        le16(dir, 0);
        le32(dir, 0);
        le32(dir, crc);
        le32(dir, size);
        le32(dir, size);
        le16(dir, static_cast<std::uint32_t>(name.size()));
        for (int i = 0; i < 4; ++i) le16(dir, 0);
        le32(dir, 0);
        le32(dir, offset);
        dir += name;
    }
    std::string out = body + dir + "PK\x05\x06";
    le16(out, 0);
    le16(out, 0);
    le16(out, static_cast<std::uint32_t>(members.size()));
    le16(out, static_cast<std::uint32_t>(members.size()));
    le32(out, static_cast<std::uint32_t>(dir.size()));
    le32(out, static_cast<std::uint32_t>(body.size()));
    le16(out, 0);
    return out;
}

// A fresh scratch folder, removed when the object goes.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velmar-codec-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace codec_tools
