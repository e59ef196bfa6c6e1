// EPUB books: the package document read for the spine, the metadata and
// the cover, and every file of the book kept for the prepared copy, read by
// our own reader of the ZIP directory where it takes the archive and by
// MuPDF's archive reader where it does not.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive.h"
#include "book_file.h"
#include "loaders.h"
#include "obfuscation.h"
#include "orvell_platform_linux/log.h"
#include "orvell_formats/epub.h"
#include "xml.h"

namespace crengine_shim {

namespace {

struct ManifestItem {
    std::string id, href, media_type, properties;
};

// A manifest href names a file: a fragment after it ("chapter.xhtml#o8")
// is not part of the name.
std::string without_fragment(std::string href) {
    const auto hash = href.find('#');
    if (hash != std::string::npos) href.resize(hash);
    return href;
}

// The package document as MuPDF can read it: item hrefs without their
// fragments, and items naming a member the archive does not hold dropped
// with every spine reference to them. MuPDF refuses a book with either.
// What was dropped is added to skipped.
std::string repaired_package(const std::string& opf, const std::string& opf_dir, const std::vector<std::string>& names,
                             std::vector<std::string>& skipped) {
    std::vector<Edit> edits;
    const std::unordered_set<std::string_view> held(names.begin(), names.end());
    std::unordered_set<std::string> dropped_ids;
    std::vector<std::pair<std::size_t, std::string>> itemrefs;  // start tag's place, idref
    std::vector<xml::Token> itemref_tokens;
    {
        xml::Scanner s(opf);
        xml::Token t;
        while (s.next(t)) {
            if (t.kind != xml::Kind::Start) continue;
            const auto n = xml::local_name(t.name);
            if (n == "itemref") {
                itemref_tokens.push_back(t);
                continue;
            }
            if (n != "item") continue;
            for (const auto& a : t.attrs) {
                if (xml::local_name(a.name) != "href") continue;
                const std::string href = xml::attr(t, "href");
                const std::string file = without_fragment(href);
                if (!held.count(join_path(opf_dir, file))) {
                    skipped.push_back(file);
                    dropped_ids.insert(xml::attr(t, "id"));
                    edits.push_back({t.begin, t.end, ""});
                } else if (file != href) {
                    const std::size_t at = std::size_t(a.value.data() - opf.data());
                    edits.push_back({at, at + a.value.size(), xml::escape(file)});
                }
                break;
            }
        }
    }
    for (const auto& t : itemref_tokens)
        if (dropped_ids.count(xml::attr(t, "idref")))
            edits.push_back({t.begin, t.end, ""});
    if (edits.empty()) return opf;
    return apply_edits(opf, std::move(edits));
}

struct Package {
    std::string container, opf_name, repaired;
    // The identifier the package names as its unique one, and the last
    // identifier that is a UUID (the keys of obfuscated fonts).
    std::string unique_id, uuid;
    std::unordered_set<std::string> chapters;     // the spine's files
    std::unordered_set<std::string> stylesheets;  // the manifest's text/css files
    std::string cover_name;
};

// Reads the container and the package document with read (a look-up by
// name, as MuPDF's), fills the book's spine and metadata and the package.
template <class Read>
bool read_package(const std::string& path, const std::vector<std::string>& names, Read read, Book& book, Package& pkg,
                  std::string& error) {
    if (!read(std::string(orvell_formats::epub::kContainerPath), pkg.container, error)) return false;
    std::string& opf_name = pkg.opf_name;
    opf_name = orvell_formats::epub::package_path(pkg.container).value_or("");
    if (opf_name.empty()) {
        error = "the container names no package document";
        return false;
    }
    std::string opf;
    if (!read(opf_name, opf, error)) return false;
    const std::string opf_dir = dir_of_name(opf_name);

    std::vector<ManifestItem> manifest;
    std::vector<std::string> spine_ids;
    std::string cover_id, unique_id_name, identifier_id, identifier_scheme;
    {
        xml::Scanner s(opf);
        xml::Token t;
        std::string capture;  // metadata element being read
        std::size_t text_from = 0;
        while (s.next(t)) {
            if (t.kind == xml::Kind::Start) {
                auto n = xml::local_name(t.name);
                if (n == "package") unique_id_name = xml::attr(t, "unique-identifier");
                if (n == "identifier" && !t.self_closing) {
                    capture = n;
                    text_from = t.end;
                    identifier_id = xml::attr(t, "id");
                    identifier_scheme = lower(xml::attr(t, "scheme"));
                    continue;
                }
                if (n == "item") {
                    manifest.push_back({xml::attr(t, "id"), without_fragment(xml::attr(t, "href")),
                                        xml::attr(t, "media-type"), xml::attr(t, "properties")});
                } else if (n == "itemref") {
                    spine_ids.push_back(xml::attr(t, "idref"));
                } else if (n == "meta" && xml::attr(t, "name") == "cover") {
                    cover_id = xml::attr(t, "content");
                } else if (!t.self_closing &&
                           (n == "title" || n == "creator" || n == "language" || n == "description")) {
                    capture = n;
                    text_from = t.end;
                }
            } else if (t.kind == xml::Kind::End && !capture.empty() && xml::local_name(t.name) == capture) {
                // Inner markup of a description is kept as it is written.
                std::string text =
                    collapse(xml::unescape(std::string_view(opf).substr(text_from, t.begin - text_from)));
                if (capture == "title" && book.title.empty())
                    book.title = text;
                else if (capture == "creator")
                    book.authors += (book.authors.empty() ? "" : "|") + text;
                else if (capture == "language" && book.language.empty())
                    book.language = text;
                else if (capture == "description" && book.description.empty())
                    book.description = text;
                else if (capture == "identifier") {
                    // The unique identifier keeps its inner white space:
                    // the IDPF key takes it out itself.
                    const std::string raw = xml::unescape(std::string_view(opf).substr(text_from, t.begin - text_from));
                    if (!unique_id_name.empty() && identifier_id == unique_id_name) pkg.unique_id = raw;
                    if (identifier_scheme == "uuid" || collapse(raw).starts_with("urn:uuid:")) pkg.uuid = collapse(raw);
                }
                capture.clear();
            }
        }
    }
    std::vector<std::string> skipped;
    pkg.repaired = repaired_package(opf, opf_dir, names, skipped);
    for (const auto& file : skipped)
        orvell_platform_linux::log::say("crengine: " + path + ": the package lists " + file +
                                        ", which the book does not hold; reading the book without it");
    // Looked up by name once per spine item and once per file: sets, so a
    // book of many files is not read in time that grows with their square.
    const std::unordered_set<std::string> held(names.begin(), names.end());
    std::unordered_map<std::string_view, const ManifestItem*> first_held;  // of each id
    for (const auto& m : manifest)
        if (held.count(join_path(opf_dir, m.href))) first_held.emplace(m.id, &m);
    auto find_item = [&](const std::string& id) -> const ManifestItem* {
        const auto at = first_held.find(id);
        return at == first_held.end() ? nullptr : at->second;
    };
    for (const auto& id : spine_ids) {
        const ManifestItem* m = find_item(id);
        if (!m) continue;
        auto name = join_path(opf_dir, m->href);
        pkg.chapters.insert(name);
        book.spine.push_back({name});
    }
    for (const auto& m : manifest) {
        std::string props = " " + m.properties + " ";
        if (props.find(" cover-image ") != std::string::npos) pkg.cover_name = join_path(opf_dir, m.href);
        if (m.media_type == "text/css") pkg.stylesheets.insert(join_path(opf_dir, m.href));
    }
    if (pkg.cover_name.empty() && !cover_id.empty())
        if (const ManifestItem* m = find_item(cover_id)) pkg.cover_name = join_path(opf_dir, m->href);
    book.names_cover = !pkg.cover_name.empty();
    return true;
}

// What the book's encryption.xml asks of its files: the fonts to take the
// obfuscation off (by name, with their keys), or a refusal in error when it
// encrypts anything else (DRM). The names held, to read the file with read.
struct Obfuscated {
    std::string name;
    EncryptedFile::Kind kind;
    std::vector<std::uint8_t> key;
};

template <class Read>
bool obfuscated_fonts(const std::string& path, const std::vector<std::string>& names, Read read, const Package& pkg,
                      Book& book, std::vector<Obfuscated>& out, std::string& error) {
    const bool rights = std::find(names.begin(), names.end(), "META-INF/rights.xml") != names.end();
    if (std::find(names.begin(), names.end(), kEncryptionPath) == names.end() && !rights) return true;
    std::string text;
    if (!rights && !read(std::string(kEncryptionPath), text, error)) return false;
    const auto files = read_encryption(xml::to_utf8(text));
    for (const auto& f : files) {
        if (f.kind != EncryptedFile::Kind::Other) continue;
        book.refusal = path + " is locked by DRM: its " + f.name + " is encrypted (" +
                       (f.algorithm.empty() ? std::string("by a method it does not name") : f.algorithm) +
                       "), and only a reader that holds the book's key can show it.";
        error = book.refusal;
        return false;
    }
    if (rights) {
        book.refusal = path +
                       " is locked by DRM: it carries the rights of a lending service "
                       "(META-INF/rights.xml), and only a reader that holds the book's key can show it.";
        error = book.refusal;
        return false;
    }
    for (const auto& f : files) {
        Obfuscated o{f.name, f.kind, {}};
        if (f.kind == EncryptedFile::Kind::Idpf && !pkg.unique_id.empty()) {
            const auto k = idpf_key(pkg.unique_id);
            o.key.assign(k.begin(), k.end());
        } else if (f.kind == EncryptedFile::Kind::Adobe) {
            if (const auto k = adobe_key(pkg.uuid)) o.key.assign(k->begin(), k->end());
        }
        if (o.key.empty())
            orvell_platform_linux::log::say("crengine: " + path + ": " + f.name +
                                            " is obfuscated with no key the book gives; its text falls back to "
                                            "other faces");
        else
            out.push_back(std::move(o));
    }
    return true;
}

// Takes the obfuscation off the font when the book lists it.
void unobfuscate(const std::vector<Obfuscated>& fonts, Entry& e) {
    for (const auto& f : fonts)
        if (f.name == e.name) xor_font(e.bytes, f.kind, f.key.data(), f.key.size());
}

// The file's name, as a refusal names the book.
std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// An EPUB read whole through MuPDF's archive reader: the archives our own
// reader does not take.
bool load_epub_with_mupdf(mu_engine* mu, const std::string& path, Book& book, std::string& error) {
    MuArchive archive;
    if (!MuArchive::open(mu, path, archive, error)) return false;
    std::vector<std::string> names;
    if (!archive.names(names, error)) return false;
    std::erase_if(names, [](const std::string& n) { return n.empty() || n.back() == '/'; });
    Package pkg;
    auto read = [&](const std::string& name, std::string& out, std::string& why) {
        return archive.read(name, out, why);
    };
    if (!read_package(path, names, read, book, pkg, error)) return false;
    std::vector<Obfuscated> fonts;
    if (!obfuscated_fonts(path, names, read, pkg, book, fonts, error)) return false;
    if (!pkg.cover_name.empty()) {
        std::string ignored;
        if (!archive.read(pkg.cover_name, book.cover, ignored)) book.cover.clear();
    }
    // An archive our reader does not take is bounded by what MuPDF reads of
    // its chapters (each to no more than its directory says), as it reads.
    std::uint64_t text = 0;
    for (const auto& name : names) {
        // MuPDF refuses a book that has the file; its fonts are plain here.
        if (name == kEncryptionPath) continue;
        Entry e{name, {}};
        // A name as long as the listing's room may have been cut short.
        if (!archive.read(name, e.bytes, error, name.size() + 1 < MuArchive::kNameRoom)) return false;
        if (pkg.chapters.count(name)) text += e.bytes.size();
        if (std::string refusal = past_memory(file_name_of(path), text); !refusal.empty()) {
            book.refusal = std::move(refusal);
            error = book.refusal;
            return false;
        }
        if (name == pkg.opf_name) e.bytes = pkg.repaired;
        if (pkg.chapters.count(name)) e.bytes = prepared_chapter(name, e.bytes);
        unobfuscate(fonts, e);
        book.entries.push_back(std::move(e));
    }
    return true;
}

Read load_epub_from_file(const std::string& path, Book& book, std::string& error) {
    auto file = BookFile::read(path);
    if (!file) return Read::NotOurs;
    std::vector<std::string> names;
    std::vector<int> members;
    for (std::size_t i = 0; i < file->members().size(); ++i) {
        const std::string& n = file->members()[i].name;
        if (n.empty() || n.back() == '/') continue;
        names.push_back(n);
        members.push_back(int(i));
    }
    bool ours = true;
    auto read = [&](const std::string& name, std::string& out, std::string& why) {
        // MuPDF may look a name with a leading slash up in its own way.
        if (name.starts_with('/')) {
            ours = false;
            return false;
        }
        const int m = file->find(name);
        if (m < 0) {
            why = "no entry " + name;
            return false;
        }
        return file->inflate(m, out, why);
    };
    Package pkg;
    if (!read_package(path, names, read, book, pkg, error)) return ours ? Read::Failed : Read::NotOurs;
    // The text is bounded as a plain text is, by its chapters' sizes in
    // the directory, before any is inflated: a chapter inflates to no more
    // than its directory says, so a directory that says less holds no more.
    std::uint64_t text = 0;
    for (const auto& name : pkg.chapters)
        if (const int m = file->find(name); m >= 0) text += file->members()[std::size_t(m)].size;
    if (std::string refusal = past_memory(file_name_of(path), text); !refusal.empty()) {
        book.refusal = std::move(refusal);
        error = book.refusal;
        return Read::Failed;
    }
    std::vector<Obfuscated> fonts;
    if (!obfuscated_fonts(path, names, read, pkg, book, fonts, error)) return ours ? Read::Failed : Read::NotOurs;
    if (!pkg.cover_name.empty()) book.cover_member = file->find(pkg.cover_name);
    book.file = file;
    book.entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == kEncryptionPath) continue;
        Entry e{names[i], {}, members[i]};
        if (names[i] == pkg.opf_name || names[i] == orvell_formats::epub::kContainerPath) {
            e.bytes = names[i] == pkg.opf_name ? pkg.repaired : pkg.container;
            e.member = -1;
            if (pkg.chapters.count(names[i])) e.bytes = prepared_chapter(names[i], e.bytes);
        }
        // An obfuscated font is read now, and goes into every copy plain.
        if (std::any_of(fonts.begin(), fonts.end(), [&](const Obfuscated& f) { return f.name == e.name; })) {
            if (!file->inflate(e.member, e.bytes, error)) return Read::Failed;
            e.member = -1;
            unobfuscate(fonts, e);
        }
        // A chapter of markup (a picture in the spine is none) may be let
        // go once hyphenated and read again from the file.
        if (e.member >= 0 && pkg.chapters.count(e.name) &&
            (ascii_ends_with(e.name, ".xhtml") || ascii_ends_with(e.name, ".html") || ascii_ends_with(e.name, ".htm")))
            e.again = e.member;
        book.entries.push_back(std::move(e));
    }
    // The stylesheets name the families the first chapter may need.
    for (auto& e : book.entries) {
        if (e.member < 0 || pkg.chapters.count(e.name)) continue;
        if (!ascii_ends_with(e.name, ".css") && !pkg.stylesheets.count(e.name)) continue;
        if (!read_entry(book, e, error)) return Read::Failed;
    }
    for (const auto& e : book.entries)
        if (e.member < 0) collect_families(e.bytes, book.css_families);
    return Read::Done;
}

}  // namespace crengine_shim
