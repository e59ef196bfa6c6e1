// The chapters of the navigation model: which chapters and fragments a book
// has, where a chapter's bytes come from, and its DOM, parsed when first
// asked for and dropped, the least recently used first, past the units kept.
// Every other part of the model reaches a chapter through here.
#include "navigation_model.h"

#include <algorithm>

#include "loaders.h"
#include "xml.h"

namespace crengine_shim {

void BookNav::build() {
    if (built_) return;
    built_ = true;
    if (book_.format == Format::Epub) {
        // Every item of the spine is a fragment of the book, whatever its
        // media type (an item that is not HTML is an empty one), as the
        // engine builds books since its DOM version 20240114: so every page
        // has a position of its own.
        for (const auto& c : book_.spine) {
            Chapter ch;
            ch.name = c.name;
            ch.pieced = c.pieced;
            ch.piece = c.piece;
            // A chapter in pieces is one fragment, as it was laid out whole.
            if (c.pieced < 0 || c.piece == 0) {
                ++fragments_;
                fragment_first_.push_back(int(chapters_.size()));
            }
            ch.fragment = fragments_;
            // A file the spine names twice is found as its first item.
            chapter_of_name_.try_emplace(c.name, int(chapters_.size()));
            chapters_.push_back(std::move(ch));
        }
    } else if (book_.format == Format::Fixed) {
        // Pages are added as they are known (dom()).
    } else if (!book_.pieced.empty()) {
        // An HTML page or a FictionBook in pieces: its pieces.
        for (const auto& c : book_.spine) {
            Chapter ch;
            ch.name = c.name;
            ch.pieced = c.pieced;
            ch.piece = c.piece;
            chapter_of_name_.try_emplace(c.name, int(chapters_.size()));
            chapters_.push_back(std::move(ch));
        }
    } else {
        chapters_.emplace_back();
    }
}

int BookNav::chapter_of_fragment(int fragment) {
    build();
    if (book_.format == Format::Fixed) return fragment >= 1 && fragment <= int(chapters_.size()) ? fragment - 1 : -1;
    return fragment >= 1 && std::size_t(fragment) <= fragment_first_.size() ? fragment_first_[std::size_t(fragment) - 1]
                                                                             : -1;
}

std::optional<Place> BookNav::pieced_id(int first, const std::string& id) {
    const PiecedChapter& cut = book_.pieced[std::size_t(chapters_[std::size_t(first)].pieced)].cut;
    for (const std::uint32_t k : cut.pieces_of_id(id)) {
        const int c = first + int(k);
        if (c >= int(chapters_.size())) break;
        if (const ChapterDom* d = dom(c))
            if (auto it = d->ids.find(id); it != d->ids.end()) return Place{c, {it->second, 0}, false};
    }
    return std::nullopt;
}

std::optional<Place> BookNav::id_in(int chapter, const std::string& id) {
    if (chapter < 0 || chapter >= int(chapters_.size())) return std::nullopt;
    if (chapters_[std::size_t(chapter)].pieced >= 0) return pieced_id(chapter, id);
    const ChapterDom* d = dom(chapter);
    if (!d) return std::nullopt;
    auto it = d->ids.find(id);
    if (it == d->ids.end()) return std::nullopt;
    return Place{chapter, {it->second, 0}, false};
}

int BookNav::chapter_named(const std::string& name) {
    build();
    const auto it = chapter_of_name_.find(name);
    return it == chapter_of_name_.end() ? -1 : it->second;
}

const Entry* BookNav::entry_named(const std::string& name) {
    // The entries stay as the book was read; an index that no longer names
    // its entry (the book read further since) is made again.
    auto it = entry_of_name_.find(name);
    if (it == entry_of_name_.end() || it->second >= book_.entries.size() || book_.entries[it->second].name != name) {
        entry_of_name_.clear();
        for (std::size_t k = 0; k < book_.entries.size(); ++k) entry_of_name_.try_emplace(book_.entries[k].name, k);
        it = entry_of_name_.find(name);
        if (it == entry_of_name_.end()) return nullptr;
    }
    return &book_.entries[it->second];
}

int BookNav::chapter_count() {
    build();
    if (book_.format == Format::Fixed) return fixed_.count ? std::max(0, fixed_.count()) : 0;
    return int(chapters_.size());
}

std::string BookNav::chapter_bytes(int chapter) {
    std::string out;
    switch (book_.format) {
        case Format::Epub:
            if (const Entry* e = entry_named(chapters_[std::size_t(chapter)].name)) out = entry_copy(book_, *e);
            break;
        case Format::Txt:
            if (!book_.entries.empty()) out = book_.entries.front().bytes;
            break;
        case Format::Html:
        case Format::Fb2:
            if (chapters_[std::size_t(chapter)].pieced >= 0) {
                if (const Entry* e = entry_named(chapters_[std::size_t(chapter)].name)) out = entry_copy(book_, *e);
            } else if (!book_.entries.empty()) {
                out = book_.entries.front().bytes;
            } else {
                read_file(path_, out);
            }
            break;
        case Format::Fixed:
            if (fixed_.xhtml) out = fixed_.xhtml(chapter);
            break;
    }
    return out;
}

std::uint64_t BookNav::source_size(int chapter) {
    build();
    if (chapter < 0 || std::size_t(chapter) >= chapters_.size()) return 0;
    // A spine item that is not a fragment of the book is parsed as nothing.
    if (book_.format == Format::Epub && chapters_[std::size_t(chapter)].fragment == 0) return 0;
    const Entry* e = nullptr;
    if (book_.format == Format::Epub || ((book_.format == Format::Html || book_.format == Format::Fb2) &&
                                         chapters_[std::size_t(chapter)].pieced >= 0))
        e = entry_named(chapters_[std::size_t(chapter)].name);
    else if (book_.format != Format::Fixed && !book_.entries.empty())
        e = &book_.entries.front();
    if (!e) return 0;
    // Wherever the bytes lie now: read already (deflated or not), still in
    // the book's file, let go to be read again from it or kept deflated,
    // or a plain text's lines not made yet.
    if (!e->bytes.empty()) return e->packed ? e->packed : e->bytes.size();
    if (e->member >= 0 && book_.file) return book_.file->members()[std::size_t(e->member)].size;
    if (!e->kept.empty()) return e->kept_size;
    if (e->again >= 0 && book_.again_file) return book_.again_file->members()[std::size_t(e->again)].size;
    if (e->text_to > e->text_from) return e->text_to - e->text_from;
    return 0;
}

std::string BookNav::fragment_prefix(int chapter) const {
    if (book_.format != Format::Epub && book_.format != Format::Fixed) return {};
    int n = chapters_[std::size_t(chapter)].fragment;
    if (n == 0) {
        // Not a fragment of the book: its place is the next one's.
        for (std::size_t k = std::size_t(chapter); k < chapters_.size() && n == 0; ++k) n = chapters_[k].fragment;
        if (n == 0) n = fragments_;
    }
    return "/body/DocFragment" + (fragments_ > 1 ? "[" + std::to_string(n) + "]" : std::string());
}

const ChapterDom* BookNav::dom(int chapter) {
    build();
    if (book_.format == Format::Fixed) {
        const int pages = chapter_count();
        if (chapter < 0 || chapter >= pages) return nullptr;
        if (int(chapters_.size()) < pages) {
            for (int k = int(chapters_.size()); k < pages; ++k) {
                Chapter ch;
                ch.fragment = k + 1;
                chapters_.push_back(std::move(ch));
            }
            fragments_ = pages;
        }
    }
    if (chapter < 0 || chapter >= int(chapters_.size())) return nullptr;
    Chapter& ch = chapters_[std::size_t(chapter)];
    if (ch.dom) parsed_.erase({ch.used, chapter});
    ch.used = ++clock_;
    if (ch.dom) parsed_.insert({ch.used, chapter});
    if (!ch.dom) {
        const std::string prefix = fragment_prefix(chapter);
        DomKind kind = DomKind::Html;
        if (book_.format == Format::Epub || book_.format == Format::Fixed)
            kind = DomKind::Xhtml;
        else if (book_.format == Format::Fb2)
            kind = DomKind::Fb2;
        std::string bytes =
            ch.fragment == 0 && book_.format == Format::Epub ? std::string() : xml::to_utf8(chapter_bytes(chapter));
        ch.dom = std::make_unique<ChapterDom>(parse_chapter(bytes, kind, prefix));
        parsed_.insert({ch.used, chapter});
        parsed_units_ += ch.dom->units.size();
        // Keep memory bounded: drop the chapters used longest ago. The
        // chapter asked for just before this one stays too: a range from it
        // into this one holds places in both.
        while (parsed_units_ > kept_units_ && !parsed_.empty()) {
            const auto [used, oldest] = *parsed_.begin();
            if (oldest == chapter || used + 1 >= clock_) break;
            Chapter& old = chapters_[std::size_t(oldest)];
            parsed_.erase(parsed_.begin());
            parsed_units_ -= old.dom->units.size();
            old.dom.reset();
        }
    }
    return ch.dom.get();
}

}  // namespace crengine_shim
