// Word documents of Office Open XML (DOCX): the main document part's
// paragraphs as XHTML paragraphs, paragraphs in Word's heading styles as
// headings (which become the contents), bookmarks and internal links as
// anchors and links, tables as tables, field codes and deleted text left
// out; the title and authors from the package's core properties. Made into
// an EPUB in memory like the other converted formats.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "book.h"
#include "book_file.h"
#include "loaders.h"
#include "xml.h"
#include "zipped_book.h"

namespace crengine_shim {

namespace {

// The most a part of the package is inflated to: the text of a very long
// book fits, a ZIP bomb does not.
constexpr std::uint32_t kPartLimit = 64u << 20;

bool read_part(const BookFile& f, std::string_view name, std::string& out, std::string& error) {
    const int m = f.find(name);
    if (m < 0) return false;
    if (f.members()[std::size_t(m)].size > kPartLimit) {
        error = "the document's " + std::string(name) + " is larger than " + std::to_string(kPartLimit >> 20) + " MB";
        return false;
    }
    return f.inflate(m, out, error);
}

// The main document part the package's relationships name (Word's own
// place when they name none).
std::string main_part(const BookFile& f) {
    std::string rels, ignored;
    if (read_part(f, "_rels/.rels", rels, ignored)) {
        xml::Scanner s(rels);
        xml::Token t;
        while (s.next(t))
            if (t.kind == xml::Kind::Start && xml::local_name(t.name) == "relationship" &&
                xml::attr(t, "type").ends_with("/officeDocument")) {
                std::string target = xml::attr(t, "target");
                while (!target.empty() && target[0] == '/') target.erase(0, 1);
                if (!target.empty()) return target;
            }
    }
    return "word/document.xml";
}

// Heading levels by style id: the styles named "heading 1" to "heading 9"
// (Word's built-in names, whatever their ids), or carrying an outline level.
std::map<std::string, int> heading_styles(const std::string& styles) {
    std::map<std::string, int> levels;
    xml::Scanner s(styles);
    xml::Token t;
    std::string id;
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start) continue;
        const std::string n = xml::local_name(t.name);
        if (n == "style") {
            id = xml::attr(t, "styleid");
        } else if (n == "name" && !id.empty()) {
            const std::string v = lower(xml::attr(t, "val"));
            if (v.size() == 9 && v.starts_with("heading ") && v[8] >= '1' && v[8] <= '9') levels[id] = v[8] - '0';
        } else if (n == "outlinelvl" && !id.empty() && !levels.count(id)) {
            const std::string v = xml::attr(t, "val");
            if (v.size() == 1 && v[0] >= '0' && v[0] <= '8') levels[id] = v[0] - '0' + 1;
        }
    }
    return levels;
}

// An id or link target as an XHTML id: letters, digits, '-', '_' and '.'.
std::string id_of(const std::string& name) {
    std::string out = "w-";
    for (unsigned char c : name) out += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? char(c) : '_';
    return out;
}

struct Writer {
    std::string body;
    std::string para;  // the paragraph being built, its text and inline markup
    std::string para_tag = "p";
    std::vector<std::string> pending_ids;  // bookmarks before the paragraph's text
    int field_depth = 0;
    std::vector<bool> field_result;
    bool in_text = false, in_link = false;

    bool showing() const { return field_depth == 0 || field_result.back(); }
    void end_paragraph() {
        std::string ids;
        for (const auto& id : pending_ids) ids += "<a id=\"" + id + "\"></a>";
        pending_ids.clear();
        if (in_link) {
            para += "</a>";
            in_link = false;
        }
        bool empty = para.find_first_not_of(" ") == std::string::npos;
        if (!empty || !ids.empty()) body += "<" + para_tag + ">" + ids + para + "</" + para_tag + ">\n";
        para.clear();
        para_tag = "p";
    }
};

// The notes a document's text refers to, numbered in the order of their
// first reference: footnotes (f) and endnotes (e) by their ids.
struct Notes {
    std::vector<std::pair<char, std::string>> order;
    int refer(char kind, const std::string& id) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i].first == kind && order[i].second == id) return int(i) + 1;
        order.emplace_back(kind, id);
        return int(order.size());
    }
};

// Converts a part's text (the document's body, or one note's) into w: the
// references to notes numbered through notes; in a note's own text, its
// mark (footnoteRef) becomes mark.
void convert_text(std::string_view doc, const std::map<std::string, int>& levels, Writer& w, Notes& notes,
                  const std::string& mark = {}) {
    xml::Scanner s(doc);
    xml::Token t;
    int deleted = 0;  // inside deleted text or a field's code
    while (s.next(t)) {
        if (t.kind == xml::Kind::Text) {
            if (w.in_text && deleted == 0 && w.showing())
                w.para += xml::escape(xml::unescape(doc.substr(t.begin, t.end - t.begin)));
            continue;
        }
        if (t.kind != xml::Kind::Start && t.kind != xml::Kind::End) continue;
        const std::string n = xml::local_name(t.name);
        const bool start = t.kind == xml::Kind::Start;
        if (n == "t") {
            w.in_text = start && !t.self_closing;
        } else if (n == "del" || n == "deltext" || n == "instrtext") {
            if (!t.self_closing) deleted += start ? 1 : -1;
            deleted = std::max(deleted, 0);
        } else if (!start) {
            if (n == "p") {
                w.end_paragraph();
            } else if (n == "hyperlink" && w.in_link) {
                w.para += "</a>";
                w.in_link = false;
            } else if (n == "tc") {
                w.end_paragraph();
                w.body += "</td>";
            } else if (n == "tr") {
                w.body += "</tr>\n";
            } else if (n == "tbl") {
                w.body += "</table>\n";
            }
        } else if (n == "pstyle") {
            auto it = levels.find(xml::attr(t, "val"));
            if (it != levels.end()) w.para_tag = "h" + std::to_string(std::min(it->second, 6));
        } else if (n == "outlinelvl") {
            const std::string v = xml::attr(t, "val");
            if (v.size() == 1 && v[0] >= '0' && v[0] <= '5') w.para_tag = std::string("h") + char(v[0] + 1);
        } else if (n == "tab") {
            if (w.showing()) w.para += ' ';
        } else if (n == "br" || n == "cr") {
            if (w.showing()) w.para += "<br/>";
        } else if (n == "fldchar") {
            const std::string type = xml::attr(t, "fldchartype");
            if (type == "begin") {
                ++w.field_depth;
                w.field_result.push_back(false);
            } else if (type == "separate" && w.field_depth > 0) {
                w.field_result.back() = true;
            } else if (type == "end" && w.field_depth > 0) {
                --w.field_depth;
                w.field_result.pop_back();
            }
        } else if (n == "bookmarkstart") {
            const std::string name = xml::attr(t, "name");
            if (!name.empty() && name != "_GoBack") {
                if (w.para.empty())
                    w.pending_ids.push_back(id_of(name));
                else
                    w.para += "<a id=\"" + id_of(name) + "\"></a>";
            }
        } else if (n == "hyperlink" && !t.self_closing) {
            const std::string anchor = xml::attr(t, "anchor");
            if (!anchor.empty() && !w.in_link) {
                w.para += "<a href=\"#" + id_of(anchor) + "\">";
                w.in_link = true;
            }
        } else if ((n == "footnotereference" || n == "endnotereference") && w.showing()) {
            const std::string k = std::to_string(notes.refer(n[0], xml::attr(t, "id")));
            w.para += "<sup><a id=\"docx-fnref-" + k + "\" href=\"#docx-fn-" + k + "\">" + k + "</a></sup>";
        } else if ((n == "footnoteref" || n == "endnoteref") && !mark.empty()) {
            w.para += mark;
        } else if (n == "tbl") {
            w.end_paragraph();
            w.body += "<table>\n";
        } else if (n == "tr") {
            w.body += "<tr>";
        } else if (n == "tc") {
            w.body += "<td>";
        }
    }
    w.end_paragraph();
}

}  // namespace

bool load_docx(const std::string& path, const OpenedFile& opened, Book& book, std::string& error) {
    std::string whole;
    auto file = BookFile::read(opened, &whole);
    if (!file) {
        // A directory the system's ZIP reader refuses says why, from the
        // bytes already read.
        if (!archive_reads(path, opened, book, nullptr, whole)) {
            error = book.refusal;
            return false;
        }
        error = "not a DOCX document (no ZIP archive this reader takes)";
        return false;
    }
    const BookFile& f = *file;
    std::string doc;
    const std::string part = main_part(f);
    if (!read_part(f, part, doc, error)) {
        if (error.empty()) error = "the DOCX document has no " + part;
        return false;
    }
    std::string styles, ignored;
    std::map<std::string, int> levels;
    if (read_part(f, "word/styles.xml", styles, ignored)) levels = heading_styles(styles);

    Writer w;
    Notes notes;
    convert_text(doc, levels, w, notes);

    // The notes at the end of the document, in the order the text refers
    // to them, each with its number linked back to its reference.
    std::map<std::pair<char, std::string>, std::string> note_text;
    for (const char* name : {"word/footnotes.xml", "word/endnotes.xml"}) {
        std::string part_text;
        if (notes.order.empty() || !read_part(f, name, part_text, ignored)) continue;
        const char kind = name[5];  // 'f' or 'e'
        xml::Scanner ns(part_text);
        xml::Token nt;
        std::size_t from = 0;
        std::string id;
        while (ns.next(nt)) {
            if (nt.kind != xml::Kind::Start && nt.kind != xml::Kind::End) continue;
            const std::string n = xml::local_name(nt.name);
            if (n != "footnote" && n != "endnote") continue;
            if (nt.kind == xml::Kind::Start && !nt.self_closing) {
                id = xml::attr(nt, "id");
                from = nt.end;
            } else if (nt.kind == xml::Kind::End && !id.empty()) {
                note_text[{kind, id}] = part_text.substr(from, nt.begin - from);
                id.clear();
            }
        }
    }
    std::string notes_xhtml;
    Notes within;  // a note's own references are not followed
    for (std::size_t k = 0; k < notes.order.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        const std::string mark = "<a id=\"docx-fn-" + n + "\" href=\"#docx-fnref-" + n + "\">" + n + "</a>";
        auto it = note_text.find(notes.order[k]);
        if (it == note_text.end()) continue;
        Writer nw;
        nw.para_tag = "p";
        convert_text(it->second, {}, nw, within, mark);
        // A note without its mark in its text gets it in front.
        if (nw.body.empty()) nw.body = "<p></p>\n";
        if (nw.body.find(mark) == std::string::npos) {
            const auto open = nw.body.find('>');
            nw.body.insert(open == std::string::npos ? 0 : open + 1, mark + " ");
        }
        notes_xhtml += nw.body;
    }
    if (!notes_xhtml.empty()) w.body += "<div class=\"notes\"><hr/>\n" + notes_xhtml + "</div>\n";

    // The title and authors of the package's core properties.
    std::string core;
    if (read_part(f, "docProps/core.xml", core, ignored)) {
        xml::Scanner c(core);
        xml::Token ct;
        std::size_t from = 0;
        while (c.next(ct)) {
            if (ct.kind == xml::Kind::Start && !ct.self_closing) from = ct.end;
            if (ct.kind != xml::Kind::End) continue;
            const std::string n = xml::local_name(ct.name);
            const std::string value = collapse(xml::unescape(std::string_view(core).substr(from, ct.begin - from)));
            if (value.empty()) continue;
            if (n == "title" && book.title.empty()) book.title = value;
            if (n == "creator") book.authors += (book.authors.empty() ? "" : "|") + value;
            if (n == "language" && book.language.empty()) book.language = value;
        }
    }
    make_single_document_epub(book, path, w.body);
    return true;
}

}  // namespace crengine_shim
