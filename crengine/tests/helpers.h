// Shared helpers of the engine tests: temporary folders, fixture paths,
// views that clean up after themselves.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "crengine_shim.h"

namespace crengine_test {

inline std::string books() { return std::string(ORVELL_TESTDATA) + "/books/"; }

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::filesystem::path& p) : path(p), owned(false) { std::filesystem::create_directories(p); }
    TempDir()
    {
        char tmpl[] = "/tmp/crengine-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        if (owned) std::filesystem::remove_all(path);
    }
    // A folder that is not removed afterwards (inside another TempDir).
    static TempDir At(const std::filesystem::path& p)
    {
        TempDir t(p);
        return t;
    }
    TempDir(TempDir&& o) noexcept : path(std::move(o.path)), owned(std::exchange(o.owned, false)) {}
    bool owned = true;
    std::string str() const { return path.string(); }
    std::string file(const std::string& name, const std::string& text) const
    {
        auto p = path / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

struct View {
    cre_view* v = nullptr;
    View() { cre_create(&v); }
    ~View() { cre_destroy(v); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    operator cre_view*() const { return v; }
    std::string error() const { return cre_last_error(v); }
};

// A data folder with a hyphenation dictionary and every per-format
// stylesheet.
inline void make_data_dir(const TempDir& d)
{
    d.file("hyph/hyph_en_US.dic", "UTF-8\n1ba\n");
    d.file("hyph/de.pattern", "<HyphenationDescription><pattern>1ba 1ca</pattern></HyphenationDescription>\n");
    for (const char* css : {"epub.css", "fb2.css", "fb3.css", "txt.css", "rtf.css", "doc.css", "docx.css", "chm.css",
                            "markdown.css", "htm.css"})
        d.file(css, std::string("/* ") + css + " */\n");
}

// A font folder with one face and a data folder, for an Engine.
struct EngineDirs {
    TempDir d;
    std::filesystem::path fonts, data;
    EngineDirs()
    {
        fonts = d.path / "fonts";
        data = d.path / "data";
        std::filesystem::create_directories(fonts);
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "sans.ttf");
        make_data_dir(TempDir::At(data));
    }
};

inline bool have(const char* program)
{
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace crengine_test
