/*
 * Builds test books as ZIP archives in memory, makes grey pictures, and prepares the environment
 * in which the real reader can run. Both EPUB builders collect name and content pairs and end in
 * stored_zip; one writes its package file from nothing, the other edits the one in an existing
 * book. ReaderWorld creates a temporary folder tree and sets variables that point into it. A child
 * process gets its environment when it starts, so a ReaderWorld must be built before the reader is
 * launched and kept until it has ended.
 */
#include "library_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <signal.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "codec_tools.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_formats/zip.h"

namespace launcher_test {

namespace fs = std::filesystem;

// The same hand-made archive the ZIP reader's own tests use.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members) {
    return codec_tools::stored_zip(members);
}

namespace {

// Works in one pass over the input, so the ampersands it writes are not escaped again. Double
// quotes are covered because series_metas puts the result inside double-quoted attributes.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string series_metas(const Meta& m) {
    std::string out;
    if (!m.series.empty()) out += "<meta name=\"calibre:series\" content=\"" + escaped(m.series) + "\"/>\n";
    // The index is tested for presence and not for zero, so a book numbered 0 keeps its number. It
    // is also written when the series name is empty.
    if (m.index) out += "<meta name=\"calibre:series_index\" content=\"" + std::to_string(*m.index) + "\"/>\n";
    return out;
}

// The full-path here must match the member name that epub() gives the package file, or a reader
// following the container finds no book.
const char* kContainer =
    "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>\n";

// Replaces the text of the first element whose start tag begins with open.
void replace_text(std::string& xml, const std::string& open, const std::string& close, const std::string& text) {
    // The caller leaves the closing bracket out of open, so a start tag with attributes matches
    // too. Those attributes survive, since the replacement begins after the bracket.
    const auto at = xml.find(open);
    if (at == std::string::npos) return;
    const auto gt = xml.find('>', at);
    const auto end = xml.find(close, gt);
    // A missing bracket makes the second search start at npos and find nothing, so testing both
    // afterwards is enough. The text is then left as it was.
    if (gt == std::string::npos || end == std::string::npos) return;
    xml.replace(gt + 1, end - gt - 1, escaped(text));
}

}  // namespace

// Empty fields leave their element out altogether. A cover has to appear in three places that
// agree: the meta naming the id, the manifest item with that id, and the archive member the item
// points to.
std::string epub(const Meta& m, const std::string& cover_png) {
    std::string opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"id\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"id\">urn:test</dc:identifier>\n<dc:language>en</dc:language>\n";
    if (!m.title.empty()) opf += "<dc:title>" + escaped(m.title) + "</dc:title>\n";
    if (!m.author.empty()) opf += "<dc:creator>" + escaped(m.author) + "</dc:creator>\n";
    if (!m.description.empty()) opf += "<dc:description>" + escaped(m.description) + "</dc:description>\n";
    opf += series_metas(m);
    if (!cover_png.empty()) opf += "<meta name=\"cover\" content=\"cover\"/>\n";
    opf += "</metadata>\n<manifest>\n<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    if (!cover_png.empty()) opf += "<item id=\"cover\" href=\"cover.png\" media-type=\"image/png\"/>\n";
    opf += "</manifest>\n<spine><itemref idref=\"c1\"/></spine>\n</package>\n";
    const std::string chapter =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c"
        "</title></head><body><p>Some words of the book.</p></body></html>\n";
    // EPUB wants mimetype as the first member and uncompressed, so the order of this list matters.
    // The hrefs in the package file are relative to its own folder, hence the OEBPS prefix on the
    // chapter and cover.
    std::vector<std::pair<std::string, std::string>> members = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf", opf},
        {"OEBPS/c1.xhtml", chapter},
    };
    if (!cover_png.empty()) members.emplace_back("OEBPS/cover.png", cover_png);
    return stored_zip(members);
}

// Members are copied in archive order, which keeps mimetype first if the source had it there. An
// archive or member that cannot be read throws. Unlike epub(), an empty title or author empties
// the element instead of leaving it out, and the description is not used.
std::string epub_variant(const fs::path& real, const Meta& m) {
    auto archive = orvell_formats::zip::Archive::open(real);
    if (!archive) throw std::runtime_error(archive.error().text());
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& e : archive->entries()) {
        auto bytes = orvell_formats::zip::Archive::read(real, e);
        if (!bytes) throw std::runtime_error(bytes.error().text());
        std::string data = std::move(*bytes);
        if (e.name.ends_with(".opf")) {
            replace_text(data, "<dc:title", "</dc:title>", m.title);
            replace_text(data, "<dc:creator", "</dc:creator>", m.author);
            // The end of the metadata is searched for after the replacements, because they change
            // the length of the text.
            if (const auto end = data.find("</metadata>"); end != std::string::npos) data.insert(end, series_metas(m));
        }
        members.emplace_back(e.name, std::move(data));
    }
    return stored_zip(members);
}

std::string pgm(std::uint32_t width, std::uint32_t height, std::uint8_t grey) {
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // One byte per pixel follows the header, so 600 by 800 gives 15 + 480000 bytes. The cast comes
    // before the product so that it is not computed in 32 bits.
    out.append(static_cast<std::size_t>(width) * height, static_cast<char>(grey));
    return out;
}

fs::path reader_program() { return VELMAR_READER_PROGRAM; }
fs::path standin_program() {
#ifdef LAUNCHER_TEST_STANDIN
    return LAUNCHER_TEST_STANDIN;
#else
    // Goes up one level from the test data folder, so ORVELL_TESTDATA must not end in a slash:
    // parent_path would then only drop the slash.
    return fs::path(ORVELL_TESTDATA).parent_path() / "velmar-launcher/tests/data/standin-reader";
#endif
}
fs::path testdata() { return ORVELL_TESTDATA; }

bool has_ended(int pid) {
    if (::kill(pid, 0) != 0) return true;
    // It may end between the two looks: a stat that cannot be read is gone.
    const std::string all = orvell_testing::proc_file(pid, "stat").value_or("");
    // The program name in brackets may itself contain brackets or spaces, so the last one is the
    // landmark. In "412 (sh) Z 1" it is at 7, and the state letter is at 9.
    const auto close = all.rfind(')');
    return close == std::string::npos || (close + 2 < all.size() && all[close + 2] == 'Z');
}

namespace {
const char* const kNotoSerif = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";
}

// Members are destroyed in reverse order, so the variables go before the folder they point into.
struct ReaderWorld::Impl {
    orvell_testing::TempDir dir;
    std::vector<std::unique_ptr<orvell_testing::ScopedEnv>> env;
};

ReaderWorld::ReaderWorld() : impl_(std::make_unique<Impl>()) {
    const auto& dir = impl_->dir;
    fs::create_directories(dir / "fonts");
    std::error_code ec;
    // The error code keeps a failed link from throwing here; usable() is the way to learn whether
    // the font exists.
    fs::create_symlink(kNotoSerif, dir / "fonts/NotoSerif-Regular.ttf", ec);
    dir.file("data/hyph/hyph_en_GB.dic", "UTF-8\n1ba\n");
    for (const char* css : {"epub.css", "fb2.css", "fb3.css", "txt.css", "rtf.css", "doc.css", "docx.css", "chm.css",
                            "markdown.css", "htm.css"}) {
        dir.file(std::string("data/") + css, "/* the book's own styles only */\n");
    }
    fs::create_directories(dir / "card");
    fs::create_directories(dir / "state");
    const std::pair<const char*, fs::path> vars[] = {
        {"VELMAR_READER_FONTS", dir / "fonts"},     {"VELMAR_READER_DATA", dir / "data"},
        {"VELMAR_READER_CARD_FONTS", dir / "card"}, {"VELMAR_READER_STATE_DIR", dir / "state"},
        {"VELMAR_DATA_DIR", dir / "readerdata"},    {"VELMAR_NOTES_DIR", dir / "notes"},
    };
    for (const auto& [name, value] : vars)
        impl_->env.push_back(std::make_unique<orvell_testing::ScopedEnv>(name, value.c_str()));
    for (const char* name : {"VELMAR_READER_NO_CACHE", "VELMAR_READER_FONT_PX", "VELMAR_READER_STORAGE_MB"}) {
        impl_->env.push_back(std::make_unique<orvell_testing::ScopedEnv>(name, nullptr));
    }
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
ReaderWorld::~ReaderWorld() = default;

bool ReaderWorld::usable() { return fs::exists(kNotoSerif); }

void set_mtime(const fs::path& path, std::int64_t seconds) {
    // Access and modification time are both set, to the same whole second.
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat " + path.string());
}

}  // namespace launcher_test
