// EPUB books: the package document read for the spine, the metadata and
// the cover, and every file of the book kept for the prepared copy, read by
// our own reader of the ZIP directory where it takes the archive and by
// MuPDF's archive reader where it does not.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive.h"
#include "book_file.h"
#include "direction.h"
#include "loaders.h"
#include "zipped_book.h"
#include "obfuscation.h"
#include "orvell_platform_linux/log.h"
#include "orvell_formats/epub.h"
#include "orvell_formats/zip.h"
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
    // The package as the book holds it, and its folder: repaired again when
    // a member is left out only once it is read (MuPDF's road).
    std::string opf, opf_dir;
    // Every member's media type, by its name in the container, as the
    // manifest gives it; and the members left out for their size.
    std::unordered_map<std::string, std::string> media;
    std::unordered_set<std::string> left_out;
    // The identifier the package names as its unique one, and the last
    // identifier that is a UUID (the keys of obfuscated fonts).
    std::string unique_id, uuid;
    std::unordered_set<std::string> chapters;     // the spine's files
    std::unordered_set<std::string> stylesheets;  // the manifest's text/css files
    std::string cover_name;
};

// The package as MuPDF can read it from the members held, those left out
// not among them; what it lists and the book does not hold is said.
void repair_package(const std::string& path, const std::vector<std::string>& names, Package& pkg) {
    std::vector<std::string> kept, skipped;
    kept.reserve(names.size());
    for (const auto& n : names)
        if (!pkg.left_out.count(n)) kept.push_back(n);
    pkg.repaired = repaired_package(pkg.opf, pkg.opf_dir, kept, skipped);
    for (const auto& file : skipped)
        if (!pkg.left_out.count(join_path(pkg.opf_dir, file)))
            orvell_platform_linux::log::say("crengine: " + path + ": the package lists " + file +
                                            ", which the book does not hold; reading the book without it");
}

// Reads the container and the package document with read (a look-up by
// name, as MuPDF's), fills the book's spine and metadata and the package.
// Every member that is neither a chapter nor the container, the package or
// encryption.xml is asked of leave_out (its name and media type), and one
// it leaves out for its size is left out of the book before the package is
// repaired, so that the copy's package names no member the copy lacks.
template <class Read, class LeaveOut>
bool read_package(const std::string& path, const std::vector<std::string>& names, Read read, LeaveOut leave_out,
                  Book& book, Package& pkg, std::string& error) {
    if (!read(std::string(orvell_formats::epub::kContainerPath), pkg.container, error)) return false;
    std::string& opf_name = pkg.opf_name;
    opf_name = orvell_formats::epub::package_path(pkg.container).value_or("");
    if (opf_name.empty()) {
        error = "the container names no package document";
        return false;
    }
    std::string& opf = pkg.opf;
    if (!read(opf_name, opf, error)) return false;
    pkg.opf_dir = dir_of_name(opf_name);
    const std::string& opf_dir = pkg.opf_dir;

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
        pkg.media.emplace(join_path(opf_dir, m.href), m.media_type);
    }
    if (pkg.cover_name.empty() && !cover_id.empty())
        if (const ManifestItem* m = find_item(cover_id)) pkg.cover_name = join_path(opf_dir, m->href);
    for (const auto& name : names) {
        if (pkg.chapters.count(name) || name == opf_name || name == orvell_formats::epub::kContainerPath ||
            name == kEncryptionPath)
            continue;
        const auto media = pkg.media.find(name);
        if (leave_out(name, media == pkg.media.end() ? std::string() : media->second)) pkg.left_out.insert(name);
    }
    repair_package(path, names, pkg);
    book.names_cover = !pkg.cover_name.empty() && !pkg.left_out.count(pkg.cover_name);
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

// A member of the book file inflated at the open; one that will not (its
// bytes damaged, or not what its directory says) refuses the book in a
// sentence (book.refusal), MuPDF's own words after it.
bool inflated(const BookFile& file, int member, const std::string& shown, std::string& out, std::string& error,
              Book& book) {
    if (file.inflate(member, out, error)) return true;
    book.refusal = error =
        shown + " is damaged: " + file.members()[std::size_t(member)].name + " will not read (" + error + ")";
    return false;
}

}  // namespace

// An EPUB read whole through MuPDF's archive reader: the archives our own
// reader does not take.
bool load_epub_with_mupdf(mu_engine* mu, const std::string& path, const OpenedFile& file, std::string_view whole,
                          Book& book, std::string& error) {
    // Read from the bytes our reader read, or, where it read none, from the
    // open file by its descriptor's own name.
    MuArchive archive;
    if (whole.empty() ? !MuArchive::open(mu, file.own_name(), archive, error)
                      : !MuArchive::open_bytes(mu, whole, archive, error))
        return false;
    std::vector<std::string> names;
    if (!archive.names(names, error)) return false;
    std::erase_if(names, [](const std::string& n) { return n.empty() || n.back() == '/'; });
    const std::string shown = file_name_of(path);
    // The sizes the system's reader of directories finds, where it reads
    // the archive (MuPDF's reader takes more): a member is judged by its
    // size before it is read, and any is read no further than its bound.
    const auto directory = whole.empty()
                               ? orvell_formats::zip::Archive::open(file.size(), zip_reader(file), path)
                               : orvell_formats::zip::Archive::open(whole.size(), zip_reader(whole), path);
    auto size_of = [&](const std::string& name) -> std::optional<std::uint64_t> {
        if (!directory) return std::nullopt;
        const orvell_formats::zip::Entry* e = directory->find(name);
        return e ? std::optional<std::uint64_t>(e->size) : std::nullopt;
    };
    Package pkg;
    auto read = [&](const std::string& name, std::string& out, std::string& why) {
        const MemberKind kind =
            name == orvell_formats::epub::kContainerPath ? MemberKind::Container : MemberKind::Package;
        bool past = false;
        if (const auto size = size_of(name); size && *size > member_most(kind)) {
            book.refusal = why = member_past_most(shown, name, kind, *size);
            return false;
        }
        if (archive.read_within(name, member_most(kind), out, why, past)) return true;
        if (past) book.refusal = why = member_past_most(shown, name, kind);
        return false;
    };
    MemberBudget budget(path);
    auto leave_out = [&](const std::string& name, const std::string& media) {
        const auto size = size_of(name);
        if (!size) return false;  // judged as it is read
        const MemberKind kind = member_kind(name, media);
        if (*size > member_most(kind)) {
            orvell_platform_linux::log::say("crengine: " + path + ": " + member_past_most(shown, name, kind, *size) +
                                            ", so the book is read without it");
            return true;
        }
        return !budget.take(name, *size);
    };
    if (!read_package(path, names, read, leave_out, book, pkg, error)) return false;
    std::vector<Obfuscated> fonts;
    if (!obfuscated_fonts(path, names, read, pkg, book, fonts, error)) return false;
    // An archive our reader does not take is bounded by its chapters' sizes
    // where the system's reader of directories reads it, and by what MuPDF
    // reads of them, as it reads; each member is read to no more than its
    // bound or its size in the directory, whichever is less.
    const std::uint64_t most_text = most_text_bytes();
    std::uint64_t text = 0;
    for (const auto& name : pkg.chapters)
        if (const auto size = size_of(name)) text += *size;
    if (std::string refusal = past_memory(shown, text); !refusal.empty()) {
        book.refusal = error = std::move(refusal);
        return false;
    }
    text = 0;
    bool left_late = false;
    for (const auto& name : names) {
        // MuPDF refuses a book that has the file; its fonts are plain here.
        if (name == kEncryptionPath || pkg.left_out.count(name)) continue;
        Entry e{name, {}};
        const bool chapter = pkg.chapters.count(name) > 0;
        const auto media = pkg.media.find(name);
        const MemberKind kind = name == pkg.opf_name ? MemberKind::Package
                                                     : member_kind(name, media == pkg.media.end() ? "" : media->second);
        const std::uint64_t bound = chapter ? most_text - text : member_most(kind);
        const auto size = size_of(name);
        const std::uint64_t most = size ? std::min(bound, *size) : bound;
        // A name as long as the listing's room may have been cut short.
        bool past = false;
        if (!archive.read_within(name, most, e.bytes, error, past, name.size() + 1 < MuArchive::kNameRoom)) {
            if (!past) return false;
            const bool needed = chapter || kind == MemberKind::Container || kind == MemberKind::Package;
            const std::string why = size && *size < bound ? shown + " is damaged: " + name + " inflates past the " +
                                                                std::to_string(*size) + " bytes its directory gives it"
                                    : chapter ? shown + " holds more than the " + megabytes(most_text) +
                                                    " of text this device has the memory to read"
                                              : member_past_most(shown, name, kind);
            if (needed) {
                book.refusal = error = why;
                return false;
            }
            orvell_platform_linux::log::say("crengine: " + path + ": " + why + ", so the book is read without it");
            pkg.left_out.insert(name);
            left_late = true;
            continue;
        }
        if (chapter)
            text += e.bytes.size();
        else if (!size_of(name) && !budget.take(name, e.bytes.size())) {
            pkg.left_out.insert(name);
            left_late = true;
            continue;
        }
        if (chapter) e.bytes = prepared_chapter(name, e.bytes, rtl_language(book.language));
        unobfuscate(fonts, e);
        book.entries.push_back(std::move(e));
    }
    // The package as MuPDF reads it names no member left out.
    if (left_late) repair_package(path, names, pkg);
    for (auto& e : book.entries) {
        if (e.name == pkg.opf_name) e.bytes = pkg.repaired;
        if (e.name == pkg.cover_name && !pkg.left_out.count(e.name)) book.cover = e.bytes;
    }
    book.names_cover = book.names_cover && !pkg.left_out.count(pkg.cover_name);
    return true;
}

Read load_epub_from_file(const std::string& path, const OpenedFile& opened, Book& book, std::string& error,
                         std::string& whole) {
    auto file = BookFile::read(opened, &whole);
    if (!file) return Read::NotOurs;
    // Left to MuPDF's reader, the bytes go with the book.
    auto not_ours = [&] {
        whole = BookFile::bytes_of(std::move(file));
        return Read::NotOurs;
    };
    std::vector<std::string> names;
    std::vector<int> members;
    for (std::size_t i = 0; i < file->members().size(); ++i) {
        const std::string& n = file->members()[i].name;
        if (n.empty() || n.back() == '/') continue;
        names.push_back(n);
        members.push_back(int(i));
    }
    bool ours = true;
    const std::string shown = file_name_of(path);
    // The container, the package and encryption.xml: a book is not read
    // without them, so one past its bound refuses the book.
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
        const MemberKind kind =
            name == orvell_formats::epub::kContainerPath ? MemberKind::Container : MemberKind::Package;
        if (const std::uint64_t size = file->members()[std::size_t(m)].size; size > member_most(kind)) {
            book.refusal = why = member_past_most(shown, name, kind, size);
            return false;
        }
        return inflated(*file, m, shown, out, why, book);
    };
    // Every other member outside the spine is judged by its size in the
    // directory before any is inflated: one past its bound, or past what
    // the book holds besides its chapters, is left out of the book.
    MemberBudget budget(path);
    auto leave_out = [&](const std::string& name, const std::string& media) {
        const int m = file->find(name);
        if (m < 0) return false;
        const std::uint64_t size = file->members()[std::size_t(m)].size;
        const MemberKind kind = member_kind(name, media);
        if (size > member_most(kind)) {
            orvell_platform_linux::log::say("crengine: " + path + ": " + member_past_most(shown, name, kind, size) +
                                            ", so the book is read without it");
            return true;
        }
        return !budget.take(name, size);
    };
    Package pkg;
    if (!read_package(path, names, read, leave_out, book, pkg, error)) return ours ? Read::Failed : not_ours();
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
    if (!obfuscated_fonts(path, names, read, pkg, book, fonts, error)) return ours ? Read::Failed : not_ours();
    if (!pkg.cover_name.empty() && !pkg.left_out.count(pkg.cover_name)) book.cover_member = file->find(pkg.cover_name);
    book.file = file;
    book.entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == kEncryptionPath || pkg.left_out.count(names[i])) continue;
        // A member that cannot be read and is no chapter (a file a chapter
        // may name, or none does) is left out: the book reads without it.
        // A chapter that cannot be read refuses the book when it is read.
        if (const std::string& why = file->members()[std::size_t(members[i])].unreadable;
            !why.empty() && !pkg.chapters.count(names[i])) {
            orvell_platform_linux::log::say("crengine: " + path + ": " + names[i] + " is left out: " + why);
            continue;
        }
        Entry e{names[i], {}, members[i]};
        // A member whose own header says another method than the directory
        // is read as the directory says, which only its bytes can bear out:
        // tried now, so a book that does not bear it out is refused at the
        // open in a sentence, not shown as pages of noise.
        if (file->members()[std::size_t(members[i])].header_differs) {
            std::string tried;
            if (!inflated(*file, members[i], shown, tried, error, book)) return Read::Failed;
        }
        if (names[i] == pkg.opf_name || names[i] == orvell_formats::epub::kContainerPath) {
            e.bytes = names[i] == pkg.opf_name ? pkg.repaired : pkg.container;
            e.member = -1;
            if (pkg.chapters.count(names[i])) e.bytes = prepared_chapter(names[i], e.bytes, rtl_language(book.language));
        }
        // An obfuscated font is read now, and goes into every copy plain.
        if (std::any_of(fonts.begin(), fonts.end(), [&](const Obfuscated& f) { return f.name == e.name; })) {
            if (!inflated(*file, e.member, shown, e.bytes, error, book)) return Read::Failed;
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
