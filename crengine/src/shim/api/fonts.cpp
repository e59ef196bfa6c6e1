// The font manager: font files registered from the card, their family names
// read with FreeType, the fallback face list, and how MuPDF gets them (as
// @font-face rules of every book it opens, and through its fallback hook).
#include <dirent.h>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "shim.h"

namespace crengine_shim {

namespace {

struct Face {
    std::string family;
    std::string path;
    int index = 0;
    bool bold = false, italic = false;
};

struct FontManager {
    bool running = false;
    FT_Library ft = nullptr;
    std::vector<Face> faces;
    std::vector<std::string> families;  // in registration order, each once
    std::string fallback;               // face names separated by ";"
    std::string preferred;
    std::string answer;  // path handed to MuPDF last
};

FontManager& fm() {
    static FontManager m;
    return m;
}

std::vector<std::string> split_fallback(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto semi = list.find(';', start);
        auto piece = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        auto b = piece.find_first_not_of(" \t");
        auto e = piece.find_last_not_of(" \t");
        if (b != std::string::npos) out.push_back(piece.substr(b, e - b + 1));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

// MuPDF asks for a face for characters the book's face lacks: the first
// fallback face, in the style asked for when it has one.
const char* fallback_for(void*, int, int, int bold, int italic) {
    FontManager& m = fm();
    for (const auto& name : split_fallback(m.fallback)) {
        const Face* best = nullptr;
        for (const auto& f : m.faces) {
            if (f.family != name) continue;
            if (f.bold == bool(bold) && f.italic == bool(italic)) {
                best = &f;
                break;
            }
            if (!best || (!f.bold && !f.italic)) best = &f;
        }
        if (best) {
            m.answer = best->path;
            return m.answer.c_str();
        }
    }
    return nullptr;
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has_font_extension(const std::string& name) {
    auto n = lower(name);
    for (const char* ext : {".ttf", ".ttc", ".otf", ".pfa", ".pfb"})
        if (n.ends_with(ext)) return true;
    return false;
}

// Registers one font file: every face it holds. True when at least one
// face was read.
bool register_font(const std::string& path) {
    FontManager& m = fm();
    FT_Face face = nullptr;
    if (FT_New_Face(m.ft, path.c_str(), 0, &face) != 0) return false;
    long count = face->num_faces;
    FT_Done_Face(face);
    bool any = false;
    for (long i = 0; i < count; ++i) {
        if (FT_New_Face(m.ft, path.c_str(), i, &face) != 0) continue;
        if (face->family_name && *face->family_name) {
            Face f{face->family_name, path, int(i), (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                   (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0};
            if (std::find(m.families.begin(), m.families.end(), f.family) == m.families.end())
                m.families.push_back(f.family);
            m.faces.push_back(std::move(f));
            any = true;
        }
        FT_Done_Face(face);
    }
    return any;
}

struct DirEntry {
    std::string name;
    bool is_dir;
};

bool list_dir(const std::string& dir, std::vector<DirEntry>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st;
        bool is_dir = ::stat((dir + (dir.ends_with("/") ? "" : "/") + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        out.push_back({n, is_dir});
    }
    ::closedir(d);
    // A stable order, so registrations and fallback lists do not depend on
    // the file system's.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return true;
}

int register_dir(const std::string& base, const std::vector<DirEntry>& items) {
    int count = 0;
    for (const auto& it : items)
        if (!it.is_dir && has_font_extension(it.name) && register_font(base + it.name)) ++count;
    return count;
}

void gelasio_first() {
    FontManager& m = fm();
    if (std::find(m.families.begin(), m.families.end(), "Gelasio") == m.families.end()) return;
    m.fallback = with_gelasio_first(m.fallback);
}

std::string css_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') continue;
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string with_gelasio_first(const std::string& cur) {
    if (cur.empty()) return "Gelasio";
    std::string list = "Gelasio";
    std::size_t start = 0;
    while (start <= cur.size()) {
        auto semi = cur.find(';', start);
        auto piece = cur.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        auto b = piece.find_first_not_of(" \t");
        auto e = piece.find_last_not_of(" \t");
        std::string t = b == std::string::npos ? std::string() : piece.substr(b, e - b + 1);
        if (!t.empty() && t != "Gelasio") list += "; " + t;
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return list;
}

std::string merge_fallback(const std::string& cur, const std::vector<std::string>& added) {
    std::string list = cur;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& f : added) {
            bool serif = f.find("Serif") != std::string::npos;
            if ((pass == 0) != serif) continue;
            if (!list.empty()) list += ";";
            list += f;
        }
    return list;
}

bool font_manager_start() {
    FontManager& m = fm();
    if (m.running) return true;
    if (FT_Init_FreeType(&m.ft) != 0) return false;
    mu_engine* mu = mu_engine_new(&fallback_for, nullptr);
    if (!mu) {
        FT_Done_FreeType(m.ft);
        m.ft = nullptr;
        return false;
    }
    engine().mu = mu;
    m.running = true;
    return true;
}

void font_manager_stop() {
    FontManager& m = fm();
    if (!m.running) return;
    mu_engine_drop(engine().mu);
    engine().mu = nullptr;
    FT_Done_FreeType(m.ft);
    m = FontManager{};
}

bool font_manager_running() { return fm().running; }

void prefer_face(const std::string& face) {
    if (!face.empty()) fm().preferred = face;
}

std::string font_face_rules(const std::vector<std::string>* wanted) {
    std::string css;
    for (const auto& f : fm().faces) {
        if (f.index != 0) continue;  // MuPDF's @font-face reads the first face of a file
        if (wanted && std::find(wanted->begin(), wanted->end(), lower(f.family)) == wanted->end()) continue;
        css += "@font-face { font-family: " + css_string(f.family) + "; font-weight: " + (f.bold ? "bold" : "normal") +
               "; font-style: " + (f.italic ? "italic" : "normal") + "; src: url(" + css_string(f.path) + "); }\n";
    }
    return css;
}

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

int cre_set_font_dir(cre_view* v, const char* dir) {
    return guarded(
        v, "cre_set_font_dir", Needs::View,
        [&] {
            if (!dir || !*dir) return record(v, CRE_ERR_ARG, "no font directory given");
            Engine& e = engine();
            if (e.font_dir == dir) return 0;
            struct stat st;
            if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
                return record(v, CRE_ERR_IO, "no such font directory: %s", dir);
            std::vector<DirEntry> items;
            if (!list_dir(dir, items)) return record(v, CRE_ERR_IO, "could not read the font directory: %s", dir);
            std::string base = dir;
            if (base.back() != '/') base += '/';
            FontManager& m = fm();
            int count = register_dir(base, items);
            for (const auto& it : items) {
                if (!it.is_dir) continue;
                std::string sub = base + it.name + "/";
                std::vector<DirEntry> sub_items;
                if (!list_dir(sub, sub_items)) continue;
                bool fallback = it.name == "fallback";
                std::vector<std::string> before = m.families;
                count += register_dir(sub, sub_items);
                if (!fallback) continue;
                std::vector<std::string> added;
                for (const auto& f : m.families)
                    if (std::find(before.begin(), before.end(), f) == before.end()) added.push_back(f);
                std::string list = merge_fallback(m.fallback, added);
                if (!list.empty()) m.fallback = list;
            }
            if (count == 0)
                return record(v, CRE_ERR_IO, "no usable font in %s or in any directory directly under it", dir);
            gelasio_first();
            prefer_face(v->font_face);
            e.font_dir = dir;
            if (v->document) request_render(v);
            return 0;
        },
        true);
}

int cre_fallback_faces(cre_view* v, char* buf, size_t size, size_t* needed) {
    return guarded(
        v, "cre_fallback_faces", Needs::View, [&] { return put_text(v, fm().fallback, buf, size, needed); }, true);
}

}  // extern "C"
