// The font manager: font files registered from the card, their family names
// read with FreeType, the fallback face list, and how MuPDF gets them (as
// @font-face rules of every book it opens, and through its fallback hook).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <mupdf/ucdn.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "hyphenate.h"
#include "mapped_file.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/log.h"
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
    // Whether a registered face (by its place in faces) has a script's
    // characters, as found the first time MuPDF asked for that script.
    std::map<std::pair<std::size_t, int>, bool> covers;
    // The files of the faces MuPDF cannot draw, said once.
    std::set<std::string> undrawable;
    bool said_no_emoji = false;
    // The characters said to be drawn as boxes.
    std::set<char32_t> said_undrawn;
};

FontManager& fm() {
    static FontManager m;
    return m;
}

// The face files handed to MuPDF from their mapping (face_bytes): each by
// its path, as the file was when it was mapped; a file replaced since is
// mapped again, and the mapping before kept, since MuPDF's fonts made from
// it live as long as the engine.
struct MappedFace {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t changed = 0;  // its mtime, in nanoseconds
    std::unique_ptr<MappedFile> file;
};

struct MappedFaces {
    std::mutex lock;
    std::map<std::string, MappedFace> by_path;
    std::vector<std::unique_ptr<MappedFile>> replaced;
};

MappedFaces& mapped_faces() {
    static MappedFaces m;
    return m;
}

std::int64_t nanoseconds(const struct timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// A registered face's bytes for MuPDF, mapped; any other file MuPDF reads
// itself, and so does a face that will not map.
const unsigned char* face_bytes(void*, const char* path, std::size_t* len) {
    const FontManager& m = fm();
    if (std::none_of(m.faces.begin(), m.faces.end(), [&](const Face& f) { return f.path == path; })) return nullptr;
    MappedFaces& faces = mapped_faces();
    const std::lock_guard hold(faces.lock);
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    MappedFace& face = faces.by_path[path];
    if (!face.file || face.dev != st.st_dev || face.ino != st.st_ino || face.size != st.st_size ||
        face.changed != nanoseconds(st.st_mtim)) {
        const orvell_platform::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat opened;
        if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return nullptr;
        auto file = MappedFile::map(fd.get(), std::uint64_t(opened.st_size));
        if (!file) return nullptr;
        if (face.file) faces.replaced.push_back(std::move(face.file));
        face = {opened.st_dev, opened.st_ino, opened.st_size, nanoseconds(opened.st_mtim), std::move(file)};
    }
    *len = face.file->bytes().size();
    return reinterpret_cast<const unsigned char*>(face.file->bytes().data());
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

// Not a script: the everyday emoji, which a face has or lacks as a whole.
constexpr int kEmoji = -1;

// The letters ordinary text of a script cannot do without. MuPDF asks for a
// fallback face by script, not by character, so a face serves a script only
// when it has all of these: a Latin face with a stray pi or omega does not
// take Greek away from a face that has the whole alphabet with its accents.
const char32_t* script_letters(int script) {
    switch (script) {
        case kEmoji:
            return U"\U0001F600\U0001F642\U0001F643\U0001F44D\u2764";
        case UCDN_SCRIPT_LATIN:
            return U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\u00e0\u00e9\u00e8\u00e7\u00fc\u00f6\u00e4\u00f1";
        case UCDN_SCRIPT_GREEK:
            return U"\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8\u03b9\u03ba\u03bb\u03bc\u03bd\u03be\u03bf"
                   U"\u03c0\u03c1\u03c2\u03c3\u03c4\u03c5\u03c6\u03c7\u03c8\u03c9\u03ac\u03ad\u03ae\u03af\u03cc"
                   U"\u03cd\u03ce\u0391\u0392\u0393\u0394\u03a9";
        case UCDN_SCRIPT_CYRILLIC:
            return U"\u0430\u0431\u0432\u0433\u0434\u0435\u0451\u0436\u0437\u0438\u0439\u043a\u043b\u043c\u043d"
                   U"\u043e\u043f\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044a\u044b\u044c"
                   U"\u044d\u044e\u044f\u0410\u0411\u042f";
        case UCDN_SCRIPT_HEBREW:
            return U"\u05d0\u05d1\u05d2\u05d3\u05d4\u05d5\u05d6\u05d7\u05d8\u05d9\u05da\u05db\u05dc\u05dd\u05de"
                   U"\u05df\u05e0\u05e1\u05e2\u05e3\u05e4\u05e5\u05e6\u05e7\u05e8\u05e9\u05ea";
        case UCDN_SCRIPT_ARABIC:
            return U"\u0627\u0628\u062a\u062b\u062c\u062d\u062e\u062f\u0630\u0631\u0632\u0633\u0634\u0635\u0636"
                   U"\u0637\u0638\u0639\u063a\u0641\u0642\u0643\u0644\u0645\u0646\u0647\u0648\u064a\u0629";
        case UCDN_SCRIPT_HAN:
            return U"\u4e00\u4e8c\u4e09\u4eba\u5927\u5c0f\u4e2d\u4e0a\u4e0b\u5c71\u5ddd\u6c34\u706b\u6728\u571f"
                   U"\u65e5\u6708\u5e74\u5929\u5b50\u5973\u624b\u53e3\u76ee";
        case UCDN_SCRIPT_HIRAGANA:
            return U"\u3042\u3044\u3046\u3048\u304a\u304b\u304d\u304f\u3051\u3053\u3055\u3057\u3059\u305b\u305d"
                   U"\u305f\u3061\u3064\u3066\u3068\u306a\u306b\u306e\u306f\u307e\u3082\u3084\u3089\u308a\u308b"
                   U"\u308c\u308d\u308f\u3092\u3093";
        case UCDN_SCRIPT_KATAKANA:
            return U"\u30a2\u30a4\u30a6\u30a8\u30aa\u30ab\u30ad\u30af\u30b1\u30b3\u30b5\u30b7\u30b9\u30bb\u30bd"
                   U"\u30bf\u30c1\u30c4\u30c6\u30c8\u30ca\u30cb\u30ce\u30cf\u30de\u30e2\u30e4\u30e9\u30ea\u30eb"
                   U"\u30ec\u30ed\u30ef\u30f3\u30fc";
        case UCDN_SCRIPT_HANGUL:
            return U"\uac00\ub098\ub2e4\ub77c\ub9c8\ubc14\uc0ac\uc544\uc790\ucc28\uce74\ud0c0\ud30c\ud558\ud55c"
                   U"\uad6d\uc5b4";
        case UCDN_SCRIPT_THAI:
            return U"\u0e01\u0e02\u0e04\u0e07\u0e08\u0e09\u0e0a\u0e0b\u0e0d\u0e14\u0e15\u0e16\u0e17\u0e19\u0e1a"
                   U"\u0e1b\u0e1c\u0e1e\u0e1f\u0e21\u0e22\u0e23\u0e25\u0e27\u0e2a\u0e2b\u0e2d\u0e30\u0e32\u0e34"
                   U"\u0e48\u0e49";
        case UCDN_SCRIPT_DEVANAGARI:
            return U"\u0905\u0906\u0907\u0909\u090f\u0915\u0916\u0917\u091a\u091c\u091f\u0921\u0924\u0926\u0928"
                   U"\u092a\u092c\u092e\u092f\u0930\u0932\u0935\u0938\u0939\u093e\u093f\u0940\u0941\u0947\u094b"
                   U"\u0902\u094d";
        default:
            return nullptr;
    }
}

// The alphabets whose text runs hold the joiners and direction marks as
// format characters only, and for which MuPDF's own faces are complete.
bool alphabet(int script) {
    return script == UCDN_SCRIPT_LATIN || script == UCDN_SCRIPT_GREEK || script == UCDN_SCRIPT_CYRILLIC;
}

// Whether MuPDF can draw the face's glyphs: it draws outlines (TrueType's
// or CFF's), not the colour pictures an emoji face such as Noto Color Emoji
// holds instead (CBDT, sbix), which it drew as boxes and black shapes. Said
// once in the log for each face it cannot.
bool drawable(FontManager& m, FT_Face face, const Face& f) {
    FT_ULong length = 0;
    const bool outlines =
        FT_IS_SCALABLE(face) && (FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &length) == 0 ||
                                 FT_Load_Sfnt_Table(face, TTAG_CFF, 0, nullptr, &length) == 0 ||
                                 FT_Load_Sfnt_Table(face, TTAG_CFF2, 0, nullptr, &length) == 0 || !FT_IS_SFNT(face));
    if (!outlines && m.undrawable.insert(f.path).second)
        orvell_platform_linux::log::say("crengine: the fallback face " + f.family + " (" + f.path +
                                        ") is not used: its glyphs are colour pictures, which this engine cannot "
                                        "draw; what it alone has is drawn from the next fallback face that has it, "
                                        "emoji from the engine's own monochrome emoji face");
    return outlines;
}

// Whether the face has the script: every letter of script_letters, or, for
// a script without such a list, any character of that script at all.
bool face_covers(FontManager& m, std::size_t at, int script) {
    auto key = std::make_pair(at, script);
    if (auto hit = m.covers.find(key); hit != m.covers.end()) return hit->second;
    bool covers = false;
    FT_Face face = nullptr;
    if (FT_New_Face(m.ft, m.faces[at].path.c_str(), m.faces[at].index, &face) == 0) {
        if (drawable(m, face, m.faces[at]) && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
            if (const char32_t* letters = script_letters(script)) {
                covers = true;
                for (const char32_t* c = letters; *c; ++c)
                    if (FT_Get_Char_Index(face, FT_ULong(*c)) == 0) {
                        covers = false;
                        break;
                    }
                // The joiners and direction marks stand in the running text
                // of an alphabet too: MuPDF draws the ones the book's face
                // lacks from the face answered for the run's script, and a
                // face without them (a CJK face has the Latin letters, not
                // these) draws each as a box. MuPDF's own faces have them.
                if (covers && alphabet(script))
                    for (FT_ULong c : {0x200C, 0x200D, 0x200E, 0x200F})
                        if (FT_Get_Char_Index(face, c) == 0) {
                            covers = false;
                            break;
                        }
            } else {
                FT_UInt gid = 0;
                for (FT_ULong c = FT_Get_First_Char(face, &gid); gid != 0; c = FT_Get_Next_Char(face, c, &gid))
                    if (ucdn_get_script(std::uint32_t(c)) == script) {
                        covers = true;
                        break;
                    }
            }
        }
        FT_Done_Face(face);
    }
    m.covers.emplace(key, covers);
    return covers;
}

// MuPDF asks for a face for characters of a script the book's face lacks:
// the first fallback face that has that script, in the style asked for when
// its family has it. None answers nothing, and MuPDF draws from its own
// faces rather than from one that would give boxes.
// The face answered for a script (its place in faces; faces.size() for
// none), and whether any fallback face the engine can draw has emoji.
std::size_t fallback_face(FontManager& m, int script, int bold, int italic, bool& emoji_face) {
    // MuPDF asks by the run's script, and an emoji takes the script of the
    // text around it: the face answered for Latin is the one an emoji in
    // Latin prose is drawn from. So among the faces that have the script,
    // the first that has emoji too is answered (Symbola has Latin, Greek
    // and Cyrillic with them), else the first.
    std::size_t first = m.faces.size();
    emoji_face = false;
    for (const auto& name : split_fallback(m.fallback)) {
        std::size_t best = m.faces.size();
        for (std::size_t i = 0; i < m.faces.size(); ++i) {
            const Face& f = m.faces[i];
            if (f.family != name) continue;
            if (f.bold == bool(bold) && f.italic == bool(italic)) {
                best = i;
                break;
            }
            if (best == m.faces.size() || (!f.bold && !f.italic)) best = i;
        }
        if (best == m.faces.size()) continue;
        const bool emoji = face_covers(m, best, kEmoji);
        emoji_face = emoji_face || emoji;
        if (!face_covers(m, best, script)) continue;
        if (first == m.faces.size()) first = best;
        if (emoji) {
            first = best;
            break;
        }
    }
    return first;
}

const char* fallback_for(void*, int script, int, int bold, int italic) {
    FontManager& m = fm();
    bool emoji_face = false;
    const std::size_t first = fallback_face(m, script, bold, italic, emoji_face);
    if (!emoji_face && !m.said_no_emoji && !m.fallback.empty()) {
        m.said_no_emoji = true;
        orvell_platform_linux::log::say(
            "crengine: no fallback face the engine can draw has emoji, so they are drawn from its own emoji face, "
            "which lacks those of the last ten years and shows them as boxes: a monochrome emoji face (Debian's "
            "fonts-symbola) in the fonts' fallback folder draws them");
    }
    if (first == m.faces.size()) return nullptr;
    m.answer = m.faces[first].path;
    return m.answer.c_str();
}

std::string code_point(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

// What would draw a range of characters no face the engine has draws: a
// registered face that has them all (MuPDF draws a character from the face
// of the script of the text around it, and that one lacks it), else a face
// of the kind they need in the fonts' fallback folder.
std::string face_needed(FontManager& m, char32_t from, char32_t to) {
    const std::string them = to != from ? "them" : "it";
    for (const Face& f : m.faces) {
        FT_Face face = nullptr;
        if (FT_New_Face(m.ft, f.path.c_str(), f.index, &face) != 0) continue;
        bool all = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
        for (char32_t c = from; all && c <= to; ++c) all = FT_Get_Char_Index(face, FT_ULong(c)) != 0;
        FT_Done_Face(face);
        if (all)
            return "the face " + f.family + " has " + them + ", but MuPDF draws " + them +
                   " from the face it takes for the text around " + them;
    }
    if (u_hasBinaryProperty(UChar32(from), UCHAR_EXTENDED_PICTOGRAPHIC)) {
        UVersionInfo age;
        u_charAge(UChar32(from), age);
        return "a monochrome emoji face with the emoji of Unicode " + std::to_string(age[0]) + "." +
               std::to_string(age[1]) + " in the fonts' fallback folder would draw " + them;
    }
    UErrorCode error = U_ZERO_ERROR;
    UScriptCode scripts[8];
    const int n = uscript_getScriptExtensions(UChar32(from), scripts, 8, &error);
    const char* script = U_SUCCESS(error) && n > 0 ? uscript_getName(scripts[0]) : nullptr;
    if (script && scripts[0] != USCRIPT_COMMON && scripts[0] != USCRIPT_INHERITED && scripts[0] != USCRIPT_UNKNOWN)
        return std::string("a face with the ") + script + " script in the fonts' fallback folder would draw " + them;
    return "a face that has " + them + " in the fonts' fallback folder would draw " + them;
}

// MuPDF drew characters of a page as boxes: each is said once, a run of
// neighbours in one block at a time, with what would draw it. Marks that
// draw nothing (joiners, direction marks, variation selectors) are boxes
// of no one's.
void undrawn_chars(void*, const int* chars, int count) {
    FontManager& m = fm();
    std::vector<char32_t> fresh;
    for (int i = 0; i < count; ++i) {
        const auto c = char32_t(chars[i]);
        if (u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_isUWhiteSpace(UChar32(c)) ||
            u_iscntrl(UChar32(c)) || c == 0xFFFC)
            continue;
        if (m.said_undrawn.insert(c).second) fresh.push_back(c);
    }
    std::sort(fresh.begin(), fresh.end());
    for (std::size_t i = 0; i < fresh.size();) {
        std::size_t j = i + 1;
        while (j < fresh.size() && fresh[j] == fresh[j - 1] + 1 &&
               ublock_getCode(UChar32(fresh[j])) == ublock_getCode(UChar32(fresh[i])))
            ++j;
        const char32_t from = fresh[i], to = fresh[j - 1];
        const char* block =
            u_getPropertyValueName(UCHAR_BLOCK, ublock_getCode(UChar32(from)), U_LONG_PROPERTY_NAME);
        std::string name = block ? block : "";
        for (auto& ch : name)
            if (ch == '_') ch = ' ';
        orvell_platform_linux::log::say("crengine: " + code_point(from) + (to != from ? "-" + code_point(to) : "") +
                                        (name.empty() ? "" : " (" + name + ")") +
                                        (to != from ? " are drawn as boxes" : " is drawn as a box") +
                                        ": no face the engine draws " + (to != from ? "them" : "it") +
                                        " from has " + (to != from ? "them" : "it") + "; " +
                                        face_needed(m, from, to));
        i = j;
    }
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

std::string mark_face_rules(std::vector<std::string>& families) {
    FontManager& m = fm();
    std::string css;
    if (m.fallback.empty()) return css;
    for (const MarkScript& s : kMarkScripts) {
        // Only for a book that holds its marks (collect_families).
        if (std::find(families.begin(), families.end(), std::string(kMarkClassPrefix) + s.name) == families.end())
            continue;
        bool emoji_face = false;
        const std::size_t at = fallback_face(m, ucdn_get_script(std::uint32_t(s.letter)), 0, 0, emoji_face);
        if (at == m.faces.size()) continue;
        const Face& f = m.faces[at];
        css += std::string("span.") + kMarkClassPrefix + s.name + " { font-family: " + css_string(f.family) + "; }\n";
        const std::string family = lower(f.family);
        if (std::find(families.begin(), families.end(), family) == families.end()) families.push_back(family);
    }
    return css;
}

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
    mu_engine_on_undrawn(mu, &undrawn_chars);
    mu_engine_on_face_bytes(mu, &face_bytes, nullptr);
    engine().mu = mu;
    m.running = true;
    return true;
}

void font_manager_stop() {
    FontManager& m = fm();
    if (!m.running) return;
    mu_engine_drop(engine().mu);
    engine().mu = nullptr;
    // MuPDF's fonts went with its engine: their bytes may go now.
    {
        MappedFaces& faces = mapped_faces();
        const std::lock_guard hold(faces.lock);
        faces.by_path.clear();
        faces.replaced.clear();
    }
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
