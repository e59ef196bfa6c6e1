// The table of contents and the publisher's page list, read once from the
// book: an EPUB's navigation document and NCX (its package read for them),
// a FictionBook's titled sections, the headings of other books, or a fixed
// book's own outline.
#include "navigation_model.h"

#include <algorithm>
#include <unordered_map>

#include "loaders.h"
#include "orvell_formats/epub.h"
#include "xml.h"

namespace crengine_shim {

namespace {

const Entry* find_entry(const Book& book, const std::string& name) {
    for (const auto& e : book.entries)
        if (e.name == name) return &e;
    return nullptr;
}

// The package document's name, its manifest (name -> media type,
// properties) and the name of its NCX.
struct Package {
    std::string opf;
    std::string version;                                     // the package document's version attribute
    std::vector<std::pair<std::string, std::string>> ids;    // name, manifest id
    std::vector<std::pair<std::string, std::string>> media;  // name, media type
    std::string ncx, nav;
};

Package read_package(const Book& book) {
    Package p;
    const Entry* container = find_entry(book, std::string(orvell_formats::epub::kContainerPath));
    if (!container) return p;
    p.opf = orvell_formats::epub::package_path(entry_bytes(book, *container)).value_or("");
    const Entry* opf = find_entry(book, p.opf);
    if (!opf) return p;
    const std::string dir = dir_of_name(p.opf);
    std::string toc_id;
    struct Item {
        std::string id, name, media, props;
    };
    std::vector<Item> items;
    xml::Scanner s(entry_bytes(book, *opf));
    xml::Token t;
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start) continue;
        auto n = xml::local_name(t.name);
        if (n == "item")
            items.push_back({xml::attr(t, "id"), join_path(dir, xml::attr(t, "href")), xml::attr(t, "media-type"),
                             xml::attr(t, "properties")});
        else if (n == "spine")
            toc_id = xml::attr(t, "toc");
        else if (n == "package")
            p.version = xml::attr(t, "version");
    }
    for (const auto& i : items) {
        p.media.emplace_back(i.name, i.media);
        p.ids.emplace_back(i.name, i.id);
        if (!toc_id.empty() && i.id == toc_id) p.ncx = i.name;
        if (p.ncx.empty() && i.media == "application/x-dtbncx+xml") p.ncx = i.name;
        if ((" " + i.props + " ").find(" nav ") != std::string::npos) p.nav = i.name;
    }
    return p;
}

}  // namespace

void BookNav::whole_toc() {
    if (book_.format == Format::Epub) {
        Package pkg = read_package(book_);
        // The NCX: its navMap, and its pageList, for what is still missing.
        auto read_ncx = [&]() {
            const Entry* ncx = pkg.ncx.empty() ? nullptr : find_entry(book_, pkg.ncx);
            if (ncx && (toc_.empty() || page_list_.empty())) {
                const bool want_toc = toc_.empty(), want_pages = page_list_.empty();
                const std::string dir = dir_of_name(pkg.ncx);
                xml::Scanner s(entry_bytes(book_, *ncx));
                xml::Token t;
                int depth = 0;
                bool in_map = false, in_pages = false, in_text = false;
                std::size_t text_from = 0;
                std::string label, src;
                auto flush = [&](bool page) {
                    if (page) {
                        if (want_pages)
                            if (auto pl = resolve_href(dir, src)) page_list_.push_back({collapse(label), *pl});
                    } else if ((!src.empty() || !label.empty()) && want_toc) {
                        toc_.push_back({std::max(1, depth), collapse(label), src, std::nullopt, dir, !src.empty()});
                    }
                    label.clear();
                    src.clear();
                };
                while (s.next(t)) {
                    auto n = t.kind == xml::Kind::Start || t.kind == xml::Kind::End ? xml::local_name(t.name) : "";
                    if (t.kind == xml::Kind::Start) {
                        if (n == "navmap")
                            in_map = true;
                        else if (n == "pagelist")
                            in_pages = true;
                        else if (n == "navpoint" && in_map) {
                            if (depth > 0 && (!src.empty() || !label.empty())) flush(false);
                            label.clear();
                            src.clear();
                            ++depth;
                        } else if (n == "pagetarget" && in_pages) {
                            label.clear();
                            src.clear();
                        } else if (n == "text" && !t.self_closing) {
                            in_text = true;
                            text_from = t.end;
                        } else if (n == "content") {
                            src = xml::attr(t, "src");
                        }
                    } else if (t.kind == xml::Kind::End) {
                        if (n == "text" && in_text) {
                            if (label.empty())
                                label = xml::unescape(
                                    std::string_view(entry_bytes(book_, *ncx)).substr(text_from, t.begin - text_from));
                            in_text = false;
                        } else if (n == "navpoint" && in_map) {
                            if (!src.empty() || !label.empty()) flush(false);
                            --depth;
                        } else if (n == "pagetarget" && in_pages) {
                            flush(true);
                        } else if (n == "navmap") {
                            in_map = false;
                        } else if (n == "pagelist") {
                            in_pages = false;
                        }
                    }
                }
            }
        };
        // The EPUB 3 navigation document, for what is still missing.
        auto read_nav = [&]() {
            const Entry* nav = pkg.nav.empty() ? nullptr : find_entry(book_, pkg.nav);
            if (nav && (toc_.empty() || page_list_.empty())) {
                const bool want_toc = toc_.empty(), want_pages = page_list_.empty();
                const std::string dir = dir_of_name(pkg.nav);
                xml::Scanner s(entry_bytes(book_, *nav));
                xml::Token t;
                std::string kind;  // "toc", "page-list" or other, inside a nav
                int nav_depth = 0, ol = 0;
                bool in_a = false;
                std::size_t a_from = 0;
                std::string href;
                while (s.next(t)) {
                    if (t.kind == xml::Kind::Start && !t.self_closing) {
                        auto n = xml::local_name(t.name);
                        if (n == "nav") {
                            ++nav_depth;
                            std::string type = " " + xml::attr(t, "type") + " ";
                            kind = type.find(" toc ") != std::string::npos         ? "toc"
                                   : type.find(" page-list ") != std::string::npos ? "page-list"
                                                                                   : "other";
                        } else if (n == "ol" && nav_depth) {
                            ++ol;
                        } else if ((n == "a" || n == "span") && nav_depth && !in_a) {
                            in_a = true;
                            a_from = t.end;
                            href = xml::attr(t, "href");
                        }
                    } else if (t.kind == xml::Kind::End) {
                        auto n = xml::local_name(t.name);
                        if ((n == "a" || n == "span") && in_a) {
                            in_a = false;
                            // The label's inner markup goes; its text stays.
                            std::string inner(
                                std::string_view(entry_bytes(book_, *nav)).substr(a_from, t.begin - a_from));
                            std::string text;
                            xml::Scanner is(inner);
                            xml::Token it;
                            while (is.next(it))
                                if (it.kind == xml::Kind::Text)
                                    text += xml::unescape(inner.substr(it.begin, it.end - it.begin));
                            if (kind == "toc" && want_toc)
                                toc_.push_back({std::max(1, ol), collapse(text), href, std::nullopt, dir, !href.empty()});
                            else if (kind == "page-list" && want_pages && !href.empty())
                                if (auto pl = resolve_href(dir, href)) page_list_.push_back({collapse(text), *pl});
                        } else if (n == "ol" && nav_depth) {
                            --ol;
                        } else if (n == "nav") {
                            --nav_depth;
                            kind.clear();
                        }
                    }
                }
            }
        };
        // An EPUB 3 book's navigation document is read first (tools keep it
        // current and may leave an old NCX beside it), an EPUB 2 book's NCX.
        if (pkg.version.starts_with("3")) {
            read_nav();
            read_ncx();
        } else {
            read_ncx();
            read_nav();
        }
        // Without any contents: the spine's items, by their identifiers
        // (each file's first, found without a walk of the manifest).
        if (toc_.empty()) {
            std::unordered_map<std::string_view, std::string_view> id_of;
            for (const auto& [name, item] : pkg.ids)
                if (!item.empty()) id_of.emplace(name, item);
            for (std::size_t k = 0; k < chapters_.size(); ++k) {
                if (!chapters_[k].fragment || chapters_[k].piece > 0) continue;
                const auto id = id_of.find(chapters_[k].name);
                toc_.push_back({1, id == id_of.end() ? std::string() : std::string(id->second), chapters_[k].name,
                                Place{int(k), {}, true}});
            }
        }
    }
    if (book_.format == Format::Fixed && fixed_.outline) toc_ = fixed_.outline();
}

// Sections with a title, by their depth; the other bodies (notes) at the
// top level. A book in pieces is walked piece by piece: the elements a
// piece opens again (a body, its sections) were counted in the piece they
// began in, and their titles lie there.
void BookNav::sections_of(int chapter) {
    const ChapterDom* d = dom(chapter);
    if (!d || d->empty()) return;
    const Chapter& ch = chapters_[std::size_t(chapter)];
    const std::vector<std::uint32_t> again = ch.pieced >= 0
                                                 ? opened_again(book_.pieced[std::size_t(ch.pieced)].cut, ch.piece, *d)
                                                 : std::vector<std::uint32_t>{};
    std::vector<std::pair<std::uint32_t, int>> walk{{d->root, 0}};
    while (!walk.empty()) {
        auto [id, depth] = walk.back();
        walk.pop_back();
        const DomNode& n = d->nodes[id];
        if (!n.element || n.hidden) continue;
        int next = depth;
        if (n.name == "body") {
            if (std::find(again.begin(), again.end(), id) == again.end()) ++toc_bodies_;
            next = 0;
        }
        if (n.name == "section" || (n.name == "body" && toc_bodies_ > 1)) {
            next = depth + 1;
            for (auto c : n.children)
                if (d->nodes[c].element && d->nodes[c].name == "title") {
                    auto title = u32_to_utf8(element_text(*d, c, U' '));
                    toc_.push_back({std::max(1, next), collapse(title), text_of(Place{chapter, {id, 0}, false}),
                                    Place{chapter, {id, 0}, false}});
                    break;
                }
        }
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) walk.push_back({*it, next});
    }
}

// The headings (h1 to h6) as they come. Their levels count from the
// highest: until it is known they keep their own, and once a shown heading
// of the bound's level is met (none is higher) those so far are counted
// from it and the rest as they come.
void BookNav::headings_of(int c) {
    const ChapterDom* d = dom(c);
    if (!d || d->empty()) return;
    for (std::uint32_t id = 0; id < d->nodes.size(); ++id) {
        const DomNode& n = d->nodes[id];
        if (!n.element || n.hidden) continue;
        const int level = heading_level(n.name);
        if (level > 6) continue;
        std::string title = collapse(u32_to_utf8(element_text(*d, id, U' ')));
        if (title.empty()) continue;
        if (level < toc_top_) {
            toc_top_ = level;
            if (toc_top_ == toc_bound_)
                for (auto& i : toc_) i.level = i.level - toc_top_ + 1;
        }
        const int shown = toc_top_ == toc_bound_ ? level - toc_top_ + 1 : level;
        toc_.push_back({shown, title, text_of(Place{c, {id, 0}, false}), Place{c, {id, 0}, false}});
    }
}

// No heading of the book is higher than this: the highest its cuts met
// (a chapter laid out whole, whose headings nothing has counted, bounds
// nothing).
int BookNav::heading_bound() const {
    int bound = 7;
    for (const auto& ch : chapters_)
        bound = std::min(bound, ch.pieced >= 0 ? book_.pieced[std::size_t(ch.pieced)].cut.top_heading : 1);
    return bound;
}

void BookNav::read_toc() { (void)read_toc_some({}); }

bool BookNav::read_toc_some(const std::function<bool()>& enough) {
    if (toc_read_) return true;
    if (toc_walk_ == TocWalk::None) {
        build();
        // A plain-text book has no contents: its parts are no chapters of
        // its own. An EPUB's lists and a fixed book's outline are read at
        // once: they are short beside a one-file book's pieces.
        if (!book_.text_parts.empty() || book_.format == Format::Epub || book_.format == Format::Fixed) {
            if (book_.text_parts.empty()) whole_toc();
            if (!toc_.empty() || book_.format != Format::Fixed) {
                toc_read_ = true;
                return true;
            }
        }
        toc_walk_ = book_.format == Format::Fb2 && toc_.empty() ? TocWalk::Sections : TocWalk::Headings;
        toc_chapter_ = 0;
        toc_bound_ = heading_bound();
    }
    const int chapters = int(chapters_.size());
    for (;;) {
        if (toc_chapter_ < chapters) {
            if (toc_walk_ == TocWalk::Sections)
                sections_of(toc_chapter_);
            else
                headings_of(toc_chapter_);
            ++toc_chapter_;
        }
        if (toc_chapter_ >= chapters) {
            // A FictionBook without titled sections has its headings.
            if (toc_walk_ == TocWalk::Sections && toc_.empty()) {
                toc_walk_ = TocWalk::Headings;
                toc_chapter_ = 0;
            } else {
                if (toc_walk_ == TocWalk::Headings && toc_top_ != toc_bound_)
                    for (auto& i : toc_) i.level = i.level - toc_top_ + 1;
                toc_read_ = true;
                return true;
            }
        }
        if (enough && enough()) return false;
    }
}

std::size_t BookNav::toc_known() const {
    if (toc_read_ || toc_walk_ == TocWalk::Sections) return toc_.size();
    return toc_walk_ == TocWalk::Headings && toc_top_ == toc_bound_ ? toc_.size() : 0;
}

const std::vector<TocItem>& BookNav::toc() {
    read_toc();
    return toc_;
}

std::optional<Place> BookNav::toc_place(std::size_t index) {
    read_toc();
    if (index >= toc_.size()) return std::nullopt;
    TocItem& item = toc_[index];
    if (item.owed) {
        item.place = resolve_href(item.base_dir, item.path);
        item.owed = false;
    }
    return item.place;
}

const std::vector<PageItem>& BookNav::page_list() {
    read_toc();
    return page_list_;
}

}  // namespace crengine_shim
