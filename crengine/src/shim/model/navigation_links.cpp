// Links: an href as the engine hands it out from a chapter, the element or
// chapter an internal link leads to, and the place an href of the contents
// names. Apart from the contents so that following a link is read in one
// short file.
#include "navigation_model.h"

#include <cctype>
#include <cstdlib>

namespace crengine_shim {

std::string BookNav::engine_href(int chapter, const std::string& href) {
    build();
    if (book_.format != Format::Epub || chapter < 0 || chapter >= int(chapters_.size())) return href;
    if (href.find("://") != std::string::npos || href.starts_with("data:image/")) return href;
    if (href.empty()) return href;
    // Named by the book's chapter (its fragment): a chapter in pieces is one.
    const int own = chapters_[std::size_t(chapter)].fragment - 1;
    if (href[0] == '#') return "#_doc_fragment_" + std::to_string(own) + "_ " + href.substr(1);
    auto hash = href.find('#');
    std::string file = hash == std::string::npos ? href : href.substr(0, hash);
    std::string id = hash == std::string::npos ? std::string() : href.substr(hash + 1);
    const std::string dir = dir_of_name(chapters_[std::size_t(chapter)].name);
    const std::string name = join_path(dir, file);
    if (const int k = chapter_named(name); k >= 0)
        return "#_doc_fragment_" + std::to_string(chapters_[std::size_t(k)].fragment - 1) +
               (id.empty() ? std::string() : "_ " + id);
    return dir + href;
}

std::optional<Place> BookNav::link_target(const std::string& href) {
    build();
    if (href.size() < 2 || href[0] != '#') return std::nullopt;
    std::string rest = href.substr(1);
    if (book_.format == Format::Epub) {
        const std::string tag = "_doc_fragment_";
        if (rest.starts_with(tag)) {
            std::size_t k = tag.size();
            std::size_t e = k;
            while (e < rest.size() && std::isdigit(static_cast<unsigned char>(rest[e]))) ++e;
            if (e > k) {
                // The book's chapter (its fragment, from 0).
                const int chapter = chapter_of_fragment(std::atoi(rest.substr(k, e - k).c_str()) + 1);
                if (chapter >= 0 && e - k < 10) {
                    const ChapterDom* d = dom(chapter);
                    if (!d) return std::nullopt;
                    if (e == rest.size()) return Place{chapter, {d->root, 0}, true};
                    if (rest.compare(e, 2, "_ ") == 0) return id_in(chapter, rest.substr(e + 2));
                }
                return std::nullopt;
            }
        }
        // An id as the book wrote it: the first chapter that carries it.
        for (int c = 0; c < int(chapters_.size()); ++c) {
            if (chapters_[std::size_t(c)].piece > 0) continue;  // asked of the chapter's first piece
            if (auto at = id_in(c, rest)) return at;
        }
        return std::nullopt;
    }
    return id_in(0, rest);
}

std::optional<Place> BookNav::resolve_href(const std::string& base_dir, const std::string& href) {
    auto hash = href.find('#');
    std::string file = hash == std::string::npos ? href : href.substr(0, hash);
    std::string id = hash == std::string::npos ? std::string() : href.substr(hash + 1);
    const std::string name = join_path(base_dir, file);
    if (const int k = chapter_named(name); k >= 0) {
        const ChapterDom* d = dom(k);
        if (!d) return std::nullopt;
        if (!id.empty())
            if (auto at = id_in(k, id)) return at;
        return Place{k, {d->root, 0}, true};
    }
    return std::nullopt;
}

}  // namespace crengine_shim
