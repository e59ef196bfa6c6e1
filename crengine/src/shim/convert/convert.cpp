// Books in formats MuPDF does not read, converted into ones it does:
// Markdown (md4c) and CHM (chmlib) into an EPUB made in memory, so that
// they are laid out, positioned and cached as EPUB books are; FictionBook
// inside a ZIP into its FictionBook file.
#include <chm_lib.h>
#include <iconv.h>
#include <md4c-html.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "book.h"
#include "orvell_platform/text.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// Reads the whole file as raw bytes. An empty file still succeeds with an empty out: inserting
// nothing sets the failbit of ss, not of in, and the result looks at in alone.
bool read_file(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

// Works byte by byte and keeps the length. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which bytes above 0x7F become where char is
// signed.
std::string lower(std::string s)
{
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Goes by the extension alone, ignoring case. HTML names count as XHTML too, since the loaders
// below turn their pages into XHTML before make_epub lists them.
std::string media_type_of(const std::string& name)
{
    const std::string n = lower(name);
    auto ends = [&](const char* e) { return n.ends_with(e); };
    if (ends(".xhtml") || ends(".html") || ends(".htm")) return "application/xhtml+xml";
    if (ends(".css")) return "text/css";
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".gif")) return "image/gif";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".bmp")) return "image/bmp";
    return "application/octet-stream";
}

// One line of the contents. Level 1 is the top; href is an entry's name, with a #fragment if need
// be, and title is plain text that make_epub escapes.
struct TocLine {
    int level;
    std::string title, href;
};

// Completes a book whose entries hold its files: a container, a package
// listing them with the chapters as its spine, and an NCX of the contents.
void make_epub(Book& book, const std::vector<std::string>& chapters, const std::vector<TocLine>& toc)
{
    // The caller must have filled entries, title and language by now: the manifest and metadata
    // are written from them here, and an entry added later would go unlisted. The names in
    // chapters must match entry names exactly.
    book.format = Format::Epub;
    std::string opf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"id\">\n"
                      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                      xml::escape(book.title) + "</dc:title><dc:identifier id=\"id\">orvell</dc:identifier>";
    if (!book.language.empty()) opf += "<dc:language>" + xml::escape(book.language) + "</dc:language>";
    opf += "</metadata>\n<manifest>\n<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    int n = 0;
    std::vector<std::pair<std::string, std::string>> ids;
    for (const auto& e : book.entries) {
        // Ids are numbered because an entry's name may hold slashes, spaces or a leading digit,
        // which an XML id may not.
        std::string id = "i" + std::to_string(n++);
        ids.emplace_back(e.name, id);
        opf += "<item id=\"" + id + "\" href=\"" + xml::escape(e.name) + "\" media-type=\"" + media_type_of(e.name) +
               "\"/>\n";
    }
    opf += "</manifest>\n<spine toc=\"ncx\">\n";
    // The reading order is that of chapters, not that of entries, so the outer loop runs over
    // chapters and looks up the manifest id of each.
    for (const auto& c : chapters)
        for (const auto& [name, id] : ids)
            if (name == c) opf += "<itemref idref=\"" + id + "\"/>\n";
    opf += "</spine>\n</package>\n";

    std::string ncx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
                      "<docTitle><text>" +
                      xml::escape(book.title) + "</text></docTitle><navMap>\n";
    // open counts the navPoint elements not yet closed, which is also the depth of the last line
    // written.
    int open = 0, order = 0;
    for (const auto& t : toc) {
        // A line may go at most one level below the one before it, so that navPoints nest without
        // gaps. Levels 1, 3, 2 come out as 1, 2, 2: the 3 is cut to open + 1 = 2, and the last
        // line becomes its sibling.
        int level = std::clamp(t.level, 1, open + 1);
        // Closes the previous line's navPoint when the new line is its sibling, and the parents as
        // well when it is higher up. A deeper line closes nothing and so lands inside the previous
        // one.
        while (open >= level) {
            ncx += "</navPoint>\n";
            --open;
        }
        ncx += "<navPoint id=\"p" + std::to_string(++order) + "\"><navLabel><text>" + xml::escape(t.title) +
               "</text></navLabel><content src=\"" + xml::escape(t.href) + "\"/>\n";
        ++open;
    }
    while (open-- > 0) ncx += "</navPoint>\n";
    ncx += "</navMap></ncx>\n";

    // The chapters link the engine stylesheet, as an EPUB's do.
    for (auto& e : book.entries)
        if (std::find(chapters.begin(), chapters.end(), e.name) != chapters.end()) {
            // The stylesheet is named from the book's root, so the link climbs one folder for each
            // slash in the chapter's name: a/b/c.htm gets ../../ in front.
            std::string href;
            for (char c : e.name)
                if (c == '/') href += "../";
            href += kEngineCss;
            e.bytes = prepare_chapter(e.bytes, href);
        }
    // The EPUB container format wants mimetype as the first file. It goes in after the manifest is
    // written, as do the container, package and NCX, so none of them is listed there as an item
    // from entries.
    book.entries.insert(book.entries.begin(), {"mimetype", "application/epub+zip"});
    book.entries.push_back({"META-INF/container.xml",
                            "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                            "full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                            "</container>\n"});
    book.entries.push_back({"content.opf", opf});
    book.entries.push_back({"toc.ncx", ncx});
    book.spine.clear();
    for (const auto& c : chapters) book.spine.push_back({c});
}

// md4c hands over its output in pieces that are not null-terminated, so the size must be used.
// user is the string load_markdown passes to md_html.
void append_html(const MD_CHAR* text, MD_SIZE size, void* user)
{
    static_cast<std::string*>(user)->append(text, size);
}

// A reference that stays inside its folder: relative, without "..".
bool local_reference(const std::string& ref)
{
    // A colon rules out schemes such as http: and data:, and a leading slash rules out absolute
    // paths.
    if (ref.empty() || ref[0] == '/' || ref.find("://") != std::string::npos || ref.find(':') != std::string::npos)
        return false;
    // Compares whole path parts, not substrings: a/../b.png is refused, while a..b.png passes.
    std::size_t start = 0;
    while (start <= ref.size()) {
        auto slash = ref.find('/', start);
        if (ref.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

}  // namespace

// Gives code outside this file the use of make_epub with no contents, so the NCX has an empty
// navMap.
void make_converted_epub(Book& book, const std::vector<std::string>& chapters) { make_epub(book, chapters, {}); }

// The whole text becomes one page, book.xhtml. Its HTML is scanned twice: first to gather headings
// and pictures, then to write the anchors the gathered contents point at.
bool load_markdown(const std::string& path, Book& book, std::string& error)
{
    std::string md;
    if (!read_file(path, md)) {
        error = "cannot read the book";
        return false;
    }
    std::string body;
    const unsigned flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS |
                           MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_TASKLISTS;
    // The XHTML flag makes md4c close empty elements such as br and img, as the XHTML page built
    // below needs. A leading byte order mark is skipped so that it does not become text of the
    // first paragraph.
    if (md_html(md.data(), MD_SIZE(md.size()), append_html, &body, flags,
                MD_HTML_FLAG_XHTML | MD_HTML_FLAG_SKIP_UTF8_BOM) != 0) {
        error = "the Markdown would not convert";
        return false;
    }
    auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The file name, extension included, is the title until a heading replaces it.
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    // Headings are the contents; the first one names the book.
    std::vector<TocLine> toc;
    std::vector<std::string> pictures;
    {
        xml::Scanner s(body);
        xml::Token t;
        int level = 0, count = 0;
        std::size_t from = 0;
        std::string text;
        while (s.next(t)) {
            auto n = t.kind == xml::Kind::Start || t.kind == xml::Kind::End ? xml::local_name(t.name) : "";
            if (t.kind == xml::Kind::Start && n == "img") {
                std::string src = xml::attr(t, "src");
                // A picture used several times is listed once, so that it becomes one entry.
                if (local_reference(src) && std::find(pictures.begin(), pictures.end(), src) == pictures.end())
                    pictures.push_back(src);
            }
            if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
                if (t.kind == xml::Kind::Start) {
                    // level doubles as the sign of being inside a heading: it is 0 outside, so an
                    // end tag without a start tag is ignored.
                    level = n[1] - '0';
                    from = t.end;
                } else if (level) {
                    // A heading may hold markup of its own, so its inside is scanned again and the
                    // text tokens alone are kept. From "A &amp; <em>B</em>" comes "A & B";
                    // make_epub escapes it again when writing.
                    std::string inner(std::string_view(body).substr(from, t.begin - from));
                    text.clear();
                    xml::Scanner is(inner);
                    xml::Token it;
                    while (is.next(it))
                        if (it.kind == xml::Kind::Text) text += xml::unescape(inner.substr(it.begin, it.end - it.begin));
                    // Each heading gets an anchor of its own for the contents.
                    toc.push_back({level, text, "book.xhtml#h" + std::to_string(++count)});
                    // The first heading alone can name the book. If it has no text, say because it
                    // holds just a picture, the file name stays.
                    if (toc.size() == 1 && !text.empty()) book.title = text;
                    level = 0;
                }
            }
        }
    }
    // Anchors on the headings, in order.
    std::string anchored;
    {
        // Starts from 0 again and counts headings in the same order as the first pass, because the
        // hrefs in toc already carry those numbers.
        int count = 0;
        std::size_t copied = 0;
        xml::Scanner s(body);
        xml::Token t;
        while (s.next(t)) {
            if (t.kind != xml::Kind::Start) continue;
            auto n = xml::local_name(t.name);
            if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6' && !xml::has_attr(t, "id")) {
                // Copies the source up to the place for a new attribute and adds the id there.
                // copied marks how much of body has been taken, and the append after the loop
                // brings the rest.
                anchored.append(body, copied, t.attr_insert - copied);
                anchored += " id=\"h" + std::to_string(++count) + "\"";
                copied = t.attr_insert;
            } else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
                // A heading with an id of its own still uses up a number, so that the headings
                // after it keep theirs.
                ++count;
            }
        }
        anchored.append(body, copied, std::string::npos);
    }
    // Moves the highest heading in use to level 1, keeping the distances: h2, h3, h2 become 1, 2,
    // 1. The start value 7 lies above h6, so the first heading replaces it.
    int min_level = 7;
    for (const auto& t : toc) min_level = std::min(min_level, t.level);
    for (auto& t : toc) t.level = t.level - min_level + 1;
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
                    xml::escape(book.title) + "</title></head><body>\n" + anchored + "</body></html>\n";
    book.entries.push_back({"book.xhtml", std::move(x)});
    for (const auto& p : pictures) {
        std::string bytes;
        // Picture paths are taken relative to the folder of the Markdown file. One that cannot be
        // read is left out, and the book still opens.
        if (read_file(dir + join_path("", p), bytes)) book.entries.push_back({join_path("", p), std::move(bytes)});
    }
    make_epub(book, {"book.xhtml"}, toc);
    return true;
}

namespace {

// Owns the chmlib handle, so that the early returns of load_chm close it too. It must not be
// copied, or the handle would be closed twice.
struct ChmFile {
    chmFile* h = nullptr;
    ~ChmFile()
    {
        if (h) chm_close(h);
    }
};

// The files of a help book, as its directory listing gives them.
struct ChmListing {
    std::vector<std::string> names;
    std::vector<chmUnitInfo> units;  // one per name
};

// chmlib calls this for each object it enumerates. Paths begin with a slash, which is dropped so
// that names are relative to the book's root: /html/a.htm becomes html/a.htm.
int list_object(chmFile*, chmUnitInfo* ui, void* context)
{
    auto* listing = static_cast<ChmListing*>(context);
    std::string name = ui->path;
    // Files of the help book only, not the container's own records.
    if (name.size() > 1 && name[0] == '/' && name[1] != '#' && name[1] != '$' && name.back() != '/') {
        // Both lists grow together, since chm_read finds a unit by the index of its name.
        listing->names.push_back(name.substr(1));
        listing->units.push_back(*ui);
    }
    return CHM_ENUMERATOR_CONTINUE;
}

// Reads four bytes, lowest first: 60 00 01 00 gives 0x00010060. Out of range it gives 0. The check
// subtracts rather than adding 4 to at, which could overflow, and the casts stop signed chars from
// spreading their sign bit.
std::uint32_t le32(std::string_view b, std::size_t at)
{
    if (at > b.size() || b.size() - at < 4) return 0;
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// Whether the chain of listing chunks chmlib walks to enumerate the files
// ends: each chunk names the next, and chmlib follows them without
// looking, so a chunk that names itself or one before it keeps it reading
// for ever. Read from the file's own headers (ITSF, ITSP, PMGL).
bool chm_listing_ends(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(0x60, '\0');
    if (!in.read(head.data(), std::streamsize(head.size()))) return false;
    // The directory's offset is a 64-bit number stored low half first, put together here from two
    // 32-bit reads.
    const std::uint64_t dir = le32(head, 0x48) | (std::uint64_t(le32(head, 0x4C)) << 32);
    std::string itsp(0x54, '\0');
    if (!in.seekg(std::streamoff(dir)) || !in.read(itsp.data(), std::streamsize(itsp.size())) || itsp.compare(0, 4, "ITSP") != 0)
        return false;
    const std::uint32_t header_len = le32(itsp, 0x08), block_len = le32(itsp, 0x10), blocks = le32(itsp, 0x28);
    std::int32_t chunk = std::int32_t(le32(itsp, 0x20));  // the first listing chunk
    // At least 20 bytes are needed because that much is read from the start of a chunk below. The
    // upper bound is 1 MiB.
    if (block_len < 20 || block_len > (1u << 20)) return false;
    // One flag per chunk. The cap keeps a huge block count in the header from claiming memory:
    // there are at most 1048576 flags, and a chunk number beyond them is refused.
    std::vector<bool> seen(std::min<std::uint32_t>(blocks, 1u << 20), false);
    std::string pmgl(20, '\0');
    while (chunk != -1) {
        // Each round must set a flag not set before, so the loop ends after at most seen.size()
        // rounds even on a damaged chain.
        if (chunk < 0 || std::uint32_t(chunk) >= seen.size() || seen[std::size_t(chunk)]) return false;
        seen[std::size_t(chunk)] = true;
        // The product is taken in 64 bits, as a chunk number times a block length can exceed 32.
        const std::uint64_t at = dir + header_len + std::uint64_t(chunk) * block_len;
        if (!in.seekg(std::streamoff(at)) || !in.read(pmgl.data(), 20)) return false;
        if (pmgl.compare(0, 4, "PMGL") != 0) return true;  // chmlib stops at what is not a listing chunk
        // The stored value 0xFFFFFFFF becomes -1 here, which ends the loop.
        chunk = std::int32_t(le32(pmgl, 0x10));
    }
    return true;
}

// A page in UTF-8, its charset declaration saying so, for MuPDF and our
// model to read the same characters.
std::string utf8_page(const std::string& bytes)
{
    std::string u = xml::to_utf8(bytes);
    // If the conversion changed nothing, the declaration is left as it stands.
    if (u == bytes) return u;
    const std::string head = lower(u.substr(0, std::min<std::size_t>(u.size(), 4096)));
    for (const char* key : {"charset=", "encoding="}) {
        auto at = head.find(key);
        if (at == std::string::npos) continue;
        std::size_t b = at + std::strlen(key);
        // The value may be quoted by itself, as in encoding="windows-1251", or stand inside a
        // longer attribute, as in content="text/html; charset=windows-1251". Skipping an opening
        // quote and stopping at the first character not fit for a charset name covers both.
        if (b < u.size() && (u[b] == '"' || u[b] == '\'')) ++b;
        std::size_t e = b;
        while (e < u.size() && (std::isalnum(static_cast<unsigned char>(u[e])) || u[e] == '-' || u[e] == '_')) ++e;
        u.replace(b, e - b, "utf-8");
    }
    return u;
}

// A file of the listing, read by the place the listing gave; chmlib's own
// look-up by name walks the index chunks, which need not end either.
bool chm_read(chmFile* h, const ChmListing& listing, const std::string& name, std::string& out)
{
    const auto it = std::find(listing.names.begin(), listing.names.end(), name);
    if (it == listing.names.end()) return false;
    // A copy, because the listing is const and chmlib takes a pointer it may write through.
    chmUnitInfo ui = listing.units[std::size_t(it - listing.names.begin())];
    // The length comes from the file, so it is limited to 256 MiB before memory is set aside for
    // it.
    if (ui.length > (LONGUINT64(256) << 20)) return false;
    out.assign(std::size_t(ui.length), '\0');
    if (ui.length == 0) return true;
    LONGINT64 got = chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(out.data()), 0, LONGINT64(ui.length));
    // A short read counts as failure, so a caller that gets true has the whole file.
    return got == LONGINT64(ui.length);
}

}  // namespace

bool load_chm(const std::string& path, Book& book, std::string& error)
{
    ChmFile f;
    f.h = chm_open(path.c_str());
    if (!f.h) {
        error = "not a CHM file";
        return false;
    }
    // Must come before chm_enumerate, which follows the same chain and would not return from a
    // circular one.
    if (!chm_listing_ends(path)) {
        error = "the CHM file's directory runs in a circle or past its end";
        return false;
    }
    ChmListing listing;
    chm_enumerate(f.h, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, list_object, &listing);
    const std::vector<std::string>& names = listing.names;
    std::vector<std::string> chapters;
    std::vector<TocLine> toc;
    // The .hhc file holds the contents as nested ul lists, each line an object element with its
    // title and page in param elements. The first such file is used.
    auto hhc = std::find_if(names.begin(), names.end(), [](const std::string& n) { return lower(n).ends_with(".hhc"); });
    auto is_page = [](const std::string& n) {
        auto l = lower(n);
        return l.ends_with(".htm") || l.ends_with(".html") || l.ends_with(".xhtml");
    };
    if (hhc != names.end()) {
        std::string text;
        chm_read(f.h, listing, *hhc, text);
        const std::string base = dir_of_name(*hhc);
        xml::Scanner s(text);
        xml::Token t;
        // The number of ul elements open at this point, which serves as the level of a contents
        // line.
        int depth = 0;
        bool in_object = false;
        std::string title, local;
        while (s.next(t)) {
            auto n = t.kind == xml::Kind::Start || t.kind == xml::Kind::End ? xml::local_name(t.name) : "";
            if (t.kind == xml::Kind::Start && n == "ul") ++depth;
            else if (t.kind == xml::Kind::End && n == "ul") --depth;
            else if (t.kind == xml::Kind::Start && n == "object") {
                in_object = true;
                title.clear();
                local.clear();
            } else if (t.kind == xml::Kind::Start && n == "param" && in_object) {
                auto pn = lower(xml::attr(t, "name"));
                // The first Name param is kept as the title, while a later Local replaces an
                // earlier one.
                if (pn == "name" && title.empty()) title = xml::attr(t, "value");
                if (pn == "local") local = xml::attr(t, "value");
            } else if (t.kind == xml::Kind::End && n == "object" && in_object) {
                in_object = false;
                // An object without a page, such as the file's settings or a bare folder title,
                // makes no contents line.
                if (local.empty()) continue;
                // Local is relative to the .hhc file, so it is joined to that file's folder to
                // match the names of the listing.
                std::string file = join_path(base, local);
                auto hash = local.find('#');
                std::string href = hash == std::string::npos ? file : file + local.substr(hash);
                // Stray end tags can bring depth to 0 or below, hence the lower bound of 1.
                toc.push_back({std::max(1, depth), title, href});
                // Several contents lines may point into one page, but the page becomes a chapter
                // once, at its first mention, and only if the listing has it.
                if (std::find(names.begin(), names.end(), file) != names.end() &&
                    std::find(chapters.begin(), chapters.end(), file) == chapters.end())
                    chapters.push_back(file);
            }
        }
    }
    // With no contents, or none that names a listed file, the pages themselves are the chapters,
    // in the byte order of their names.
    if (chapters.empty()) {
        for (const auto& n : names)
            if (is_page(n)) chapters.push_back(n);
        std::sort(chapters.begin(), chapters.end());
    }
    if (chapters.empty()) {
        error = "the CHM file holds no pages";
        return false;
    }
    for (const auto& n : names) {
        std::string bytes;
        // Whatever the listing holds is taken over, pictures and styles included, as the pages
        // refer to them by name. A file that cannot be read is left out without failing the book.
        if (!chm_read(f.h, listing, n, bytes)) continue;
        // MuPDF reads a book's pages as XHTML; a CHM's are HTML.
        if (is_page(n)) bytes = xml::xhtml_from_html(utf8_page(bytes));
        book.entries.push_back({n, std::move(bytes)});
    }
    auto slash = path.rfind('/');
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    make_epub(book, chapters, toc);
    return true;
}

// Puts just the first entry named .fb2, in any case of letters, into the book, and does not call
// make_epub.
bool load_zipped_fb2(mu_engine* mu, const std::string& path, Book& book, std::string& error)
{
    mu_archive* a = nullptr;
    char err[MU_ERR_SIZE] = {0};
    if (mu_archive_open(mu, path.c_str(), &a, err) != 0) {
        error = err;
        return false;
    }
    // Drops the archive on whichever return is taken from here on.
    struct Closer {
        mu_engine* mu;
        mu_archive* a;
        ~Closer() { mu_archive_drop(mu, a); }
    } closer{mu, a};
    int count = 0;
    if (mu_archive_count(mu, a, &count, err) != 0) {
        error = err;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        char name[4096];
        // An entry whose name cannot be had is passed over. A FictionBook that cannot be read, by
        // contrast, ends the search with its error.
        if (mu_archive_name(mu, a, i, name, sizeof name, err) != 0) continue;
        if (!lower(name).ends_with(".fb2")) continue;
        unsigned char* bytes = nullptr;
        std::size_t len = 0;
        if (mu_archive_read(mu, a, name, &bytes, &len, err) != 0) {
            error = err;
            return false;
        }
        // The bytes are copied into the entry, so the buffer can be freed straight after.
        book.entries.push_back({name, std::string(reinterpret_cast<char*>(bytes), len)});
        std::free(bytes);
        return true;
    }
    error = "the archive holds no FictionBook";
    return false;
}

namespace {

// The highest byte comes first here, unlike le32: 00 00 01 02 gives 258. As there, a read past the
// end gives 0, so callers must not take 0 as proof of a stored value.
std::uint32_t be32(std::string_view b, std::size_t at)
{
    if (at > b.size() || b.size() - at < 4) return 0;
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint16_t be16(std::string_view b, std::size_t at)
{
    if (at > b.size() || b.size() - at < 2) return 0;
    return std::uint16_t((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}

// Windows-1252 text (a MOBI's other encoding) as UTF-8.
std::string from_cp1252(std::string text)
{
    // Without a converter the text is returned unconverted rather than lost.
    iconv_t cd = ::iconv_open("UTF-8//TRANSLIT", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    // A CP1252 character takes at most three bytes in UTF-8, so the output cannot run out of room.
    std::string out(text.size() * 3 + 16, '\0');
    char* in = text.data();
    std::size_t in_left = text.size(), out_left = out.size();
    char* at = out.data();
    while (in_left > 0) {
        // iconv moves in, at and both counts forward as it works, so after an error the loop goes
        // on from the byte that failed. That byte is dropped and the rest is still converted.
        if (::iconv(cd, &in, &in_left, &at, &out_left) != std::size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        ++in;  // a byte CP1252 leaves undefined
        --in_left;
    }
    ::iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// What a MOBI book says of itself in its first record: the MOBI header and
// its EXTH records.
struct MobiFacts {
    std::string title, authors, language, description;
    bool utf8 = true;
    std::optional<std::uint32_t> cover;  // picture number, from 0
};

std::optional<MobiFacts> mobi_facts(std::string_view b)
{
    // The size check covers the fixed header and the first table entry, so that the offset of
    // record 0 can be read from byte 78.
    if (b.size() < 78 + 8 || b.substr(60, 8) != "BOOKMOBI") return std::nullopt;
    const std::size_t r0 = be32(b, 78);
    if (be16(b, 76) < 1 || r0 + 16 + 8 > b.size() || b.substr(r0 + 16, 4) != "MOBI") return std::nullopt;
    MobiFacts f;
    const std::uint32_t header = be32(b, r0 + 20);
    f.utf8 = be32(b, r0 + 28) == 65001;
    auto text = [&](std::string_view raw) { return f.utf8 ? std::string(raw) : from_cp1252(std::string(raw)); };
    // The name's offset counts from the start of record 0. The test below subtracts step by step,
    // so that large values from the file cannot wrap round and pass it.
    const std::uint32_t name_at = be32(b, r0 + 84), name_len = be32(b, r0 + 88);
    if (name_len > 0 && name_at < b.size() - r0 && name_len <= b.size() - r0 - name_at)
        f.title = text(b.substr(r0 + name_at, name_len));
    // The bound on header keeps at inside the data; substr would throw on a start past the end.
    if ((be32(b, r0 + 128) & 0x40) != 0 && header < b.size() - r0 - 16) {
        std::size_t at = r0 + 16 + header;
        if (b.substr(at, 4) == "EXTH") {
            const std::uint32_t count = be32(b, at + 8);
            at += 12;
            for (std::uint32_t i = 0; i < count && at + 8 <= b.size(); ++i) {
                const std::uint32_t type = be32(b, at), len = be32(b, at + 4);
                // A record's length counts its own 8 bytes of type and length. A smaller value
                // would make len - 8 wrap round, and a length of 0 would leave at standing still.
                if (len < 8 || len > b.size() - at) break;
                const std::string_view data = b.substr(at + 8, len - 8);
                // Authors may fill several records and are joined with a bar. Description and
                // language keep the first value found, while a title found here replaces the name
                // read above.
                if (type == 100) f.authors += (f.authors.empty() ? "" : "|") + orvell_platform::text::collapse_spaces(text(data));
                else if (type == 103 && f.description.empty()) f.description = text(data);
                else if (type == 503) f.title = text(data);
                else if (type == 524 && f.language.empty()) f.language = text(data);
                else if (type == 201 && data.size() >= 4) f.cover = be32(data, 0);
                at += len;
            }
        }
    }
    f.title = orvell_platform::text::collapse_spaces(f.title);
    return f;
}

// Whether the book's record table can be handed to MuPDF: it takes each
// record's length as the distance to the next record's start and reads
// what is there unchecked, so every start must lie in the file and none
// before the one ahead of it.
bool mobi_records_sound(std::string_view b)
{
    // With three records the table ends at 78 + 8 * 3 = 102, so no record may start before byte
    // 102. Equal starts are allowed and mean an empty record.
    const std::size_t count = be16(b, 76);
    if (count == 0 || 78 + 8 * count > b.size()) return false;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t at = be32(b, 78 + 8 * i);
        if (at < 78 + 8 * count || at > b.size() || at < previous) return false;
        previous = at;
    }
    return true;
}

// The digits of a filepos attribute's value at p (quotes allowed), or none.
std::optional<std::size_t> filepos_at(const std::string& html, std::size_t p, std::size_t& end)
{
    // For "0000012345" with its quotes this gives 12345 and sets end just past the closing quote.
    // end is left alone when there are no digits.
    if (p < html.size() && (html[p] == '"' || html[p] == '\'')) ++p;
    std::size_t q = p;
    while (q < html.size() && std::isdigit(static_cast<unsigned char>(html[q]))) ++q;
    // Ten digits at most, so std::stoull cannot overflow.
    if (q == p || q - p > 10) return std::nullopt;
    end = q < html.size() && (html[q] == '"' || html[q] == '\'') ? q + 1 : q;
    return std::size_t(std::stoull(html.substr(p, q - p)));
}

// Whether offset n of the markup lies between tags, where an anchor fits.
bool between_tags(const std::string& html, std::size_t n)
{
    if (n >= html.size()) return false;
    // Looks back from just before n. If the nearest bracket is a closing one, or there is no
    // opening one, n lies in text. An offset at a < also fits, since the anchor then goes in front
    // of that tag.
    const auto open = html.rfind('<', n == 0 ? 0 : n - 1), close = html.rfind('>', n == 0 ? 0 : n - 1);
    return n == 0 || open == std::string::npos || (close != std::string::npos && close > open) || html[n] == '<';
}

}  // namespace

bool load_mobi(mu_engine* mu, const std::string& path, Book& book, std::string& error)
{
    std::string bytes;
    if (!read_file(path, bytes)) {
        error = "cannot read the file";
        return false;
    }
    // The facts are strings of their own, not views, so they stay valid when bytes grows below.
    const auto facts = mobi_facts(bytes);
    if (!facts) {
        error = "not a MOBI book";
        return false;
    }
    if (!mobi_records_sound(bytes)) {
        error = "the MOBI book's record table points outside the file or backwards";
        return false;
    }
    // MuPDF sniffs each picture record's first bytes whatever its length:
    // a short last record must not send it past the end.
    const std::size_t length = bytes.size();
    bytes.append(16, '\0');
    mu_archive* a = nullptr;
    char err[MU_ERR_SIZE] = {0};
    if (mu_mobi_open(mu, reinterpret_cast<const unsigned char*>(bytes.data()), length + 16, &a, err) != 0) {
        error = err;
        return false;
    }
    // closer is declared after bytes, so the archive is dropped before the buffer it was opened on
    // is freed.
    struct Closer {
        mu_engine* mu;
        mu_archive* a;
        ~Closer() { mu_archive_drop(mu, a); }
    } closer{mu, a};
    // Gives false for a name the archive lacks, which the picture loop below relies on to find its
    // end.
    auto read = [&](const std::string& name, std::string& out) {
        unsigned char* data = nullptr;
        std::size_t len = 0;
        char ignored[MU_ERR_SIZE];
        if (mu_archive_read(mu, a, name.c_str(), &data, &len, ignored) != 0) return false;
        out.assign(reinterpret_cast<const char*>(data), len);
        std::free(data);
        return true;
    };
    std::string raw;
    if (!read("index.html", raw)) {
        error = "the MOBI book holds no text";
        return false;
    }

    // filepos links point at byte offsets of the text: each target gets an
    // anchor there, each link an href to it, and recindex pictures a src.
    struct Edit {
        std::size_t begin, end;
        std::string with;
    };
    std::vector<Edit> edits;
    std::vector<std::size_t> targets;
    std::optional<std::size_t> toc_at;
    for (std::size_t p = raw.find("filepos="); p != std::string::npos; p = raw.find("filepos=", p + 1)) {
        std::size_t end = 0;
        const auto n = filepos_at(raw, p + 8, end);
        if (!n) continue;
        // The number is written without its leading zeros, here and in the ids below, so that link
        // and target spell it alike.
        edits.push_back({p, end, "href=\"#filepos" + std::to_string(*n) + "\""});
        targets.push_back(*n);
        // Looks back to the tag this attribute belongs to. The guide's reference of type toc gives
        // the offset of the contents page; type is looked for ahead of filepos in the tag.
        const auto tag = raw.rfind('<', p);
        if (tag != std::string::npos && raw.compare(tag, 10, "<reference") == 0 &&
            raw.substr(tag, p - tag).find("type=\"toc\"") != std::string::npos)
            toc_at = *n;
    }
    for (std::size_t p = raw.find("recindex="); p != std::string::npos; p = raw.find("recindex=", p + 1)) {
        std::size_t end = 0;
        const auto n = filepos_at(raw, p + 9, end);
        if (!n) continue;
        char name[16];
        // Picture entries are named by five digits, so recindex="00007" becomes src="00007", the
        // name the picture loop at the end gives that entry.
        std::snprintf(name, sizeof name, "%05zu", *n);
        edits.push_back({p, end, std::string("src=\"") + name + "\""});
    }
    // Many links may share one target, and an id must occur once in a page.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (std::size_t n : targets) {
        // An offset past the end or inside a tag is passed over, as an anchor put there would
        // break the markup.
        if (!between_tags(raw, n)) continue;
        const std::string id = "filepos" + std::to_string(n);
        // On the element that starts there, so the place is its text; an
        // empty anchor in front only where no element starts.
        if (raw[n] == '<' && n + 1 < raw.size() && std::isalpha(static_cast<unsigned char>(raw[n + 1]))) {
            // The id goes right after the element's name: <p class="x"> becomes <p id="filepos12"
            // class="x">. An element that has an id of its own keeps it and gets the empty anchor
            // in front.
            std::size_t name_end = n + 1;
            while (name_end < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[name_end])) ||
                                             raw[name_end] == ':' || raw[name_end] == '-'))
                ++name_end;
            const auto gt = raw.find('>', n);
            if (gt != std::string::npos && raw.substr(n, gt - n).find(" id=") == std::string::npos) {
                edits.push_back({name_end, name_end, " id=\"" + id + "\""});
                continue;
            }
        }
        edits.push_back({n, n, "<a id=\"" + id + "\"></a>"});
    }
    for (const char* pagebreak : {"<mbp:pagebreak/>", "<mbp:pagebreak>", "</mbp:pagebreak>"})
        for (std::size_t p = raw.find(pagebreak); p != std::string::npos; p = raw.find(pagebreak, p + 1))
            edits.push_back({p, p + std::strlen(pagebreak),
                             pagebreak[1] == '/' ? "" : "<div style=\"page-break-before: always\"></div>"});
    // Stable, so that edits at one offset stay in the order they were added.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.begin < y.begin; });

    // The contents: the links of the page the guide names as the table of
    // contents, up to the next page break.
    std::vector<TocLine> toc;
    if (toc_at && *toc_at < raw.size()) {
        // With no further page break find gives npos, which min turns into the end of the text.
        const std::size_t stop = std::min(raw.find("<mbp:pagebreak", *toc_at), raw.size());
        for (std::size_t p = raw.find("<a ", *toc_at); p != std::string::npos && p < stop; p = raw.find("<a ", p + 1)) {
            const auto gt = raw.find('>', p), close = raw.find("</a>", p);
            const auto fp = raw.find("filepos=", p);
            // A filepos beyond the end of this tag belongs to a later element, so this link is not
            // one into the text.
            if (gt == std::string::npos || close == std::string::npos || fp == std::string::npos || fp > gt) continue;
            std::size_t end = 0;
            const auto n = filepos_at(raw, fp + 8, end);
            if (!n) continue;
            std::string label;
            // Collects the characters outside tags, so <b>One</b> gives One. A link with no text
            // left makes no contents line.
            bool in_tag = false;
            for (std::size_t k = gt + 1; k < close; ++k) {
                if (raw[k] == '<') in_tag = true;
                else if (raw[k] == '>') in_tag = false;
                else if (!in_tag) label += raw[k];
            }
            // label still has the book's encoding, so it is converted first and unescaped after:
            // unescaping gives UTF-8, which must not go through the CP1252 converter.
            label = orvell_platform::text::collapse_spaces(xml::unescape(facts->utf8 ? label : from_cp1252(label)));
            if (!label.empty()) toc.push_back({1, label, "index.html#filepos" + std::to_string(*n)});
        }
    }

    std::string html;
    std::size_t copied = 0;
    for (const Edit& e : edits) {
        // Skips an edit that begins inside a span already replaced, since its text is gone from
        // the output.
        if (e.begin < copied) continue;
        html.append(raw, copied, e.begin - copied);
        html += e.with;
        copied = e.end;
    }
    html.append(raw, copied, std::string::npos);
    // The conversion waits until the edits are in, because filepos values count bytes of the
    // original encoding and a CP1252 letter may grow to two or three.
    if (!facts->utf8) html = from_cp1252(std::move(html));
    html = xml::xhtml_from_html(html);  // MuPDF reads a book's pages as XHTML

    book.entries.push_back({"index.html", std::move(html)});
    // Pictures are numbered from 1 without gaps, so the first number that cannot be read ends the
    // loop.
    for (std::uint32_t i = 1; i < 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05u", i);
        std::string picture;
        if (!read(name, picture)) break;
        // The cover counts from 0 and the entries from 1, so cover 0 is picture 00001. The largest
        // 32-bit value wraps round to 0 and matches no picture.
        if (facts->cover && *facts->cover + 1 == i) {
            book.cover = picture;
            book.names_cover = true;
        }
        book.entries.push_back({name, std::move(picture)});
    }
    book.title = facts->title;
    // A book that gives no title is shown under its file name.
    if (book.title.empty()) {
        auto slash = path.rfind('/');
        book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    book.authors = facts->authors;
    book.language = facts->language;
    book.description = facts->description;
    // Comes last, once the page, the pictures and the title and language are in the book, as
    // make_epub writes its package from them.
    make_epub(book, {"index.html"}, toc);
    return true;
}

}  // namespace crengine_shim
