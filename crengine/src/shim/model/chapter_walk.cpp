#include "chapter_walk.h"

namespace crengine_shim {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// How HTML reads an element's text: as markup, or as it stands up to the
// element's end tag (references replaced or not), or as it stands to the
// end of the page. An EPUB chapter is XML, and MuPDF reads it so while it
// is well formed; a "<" in a script or a style ends that (MuPDF then reads
// the chapter as HTML), and the elements whose text no page shows are
// read as HTML reads them; the others keep XML's reading, the one a well
// formed chapter has.
enum class Raw { No, Kept, Unescaped, ToTheEnd };

Raw raw_of(std::string_view n, DomKind kind) {
    if (kind == DomKind::Fb2) return Raw::No;
    if (n == "script" || n == "style") return Raw::Kept;
    if (n == "title") return Raw::Unescaped;
    if (kind == DomKind::Xhtml) return Raw::No;
    if (n == "xmp" || n == "iframe" || n == "noembed" || n == "noframes") return Raw::Kept;
    if (n == "textarea") return Raw::Unescaped;
    if (n == "plaintext") return Raw::ToTheEnd;
    return Raw::No;
}

bool foreign(std::string_view n) { return n == "svg" || n == "math"; }

}  // namespace

ChapterWalk::ChapterWalk(std::string_view bytes, DomKind kind)
    : bytes_(bytes),
      kind_(kind),
      html_names_(kind != DomKind::Fb2),
      top_(kind == DomKind::Xhtml  ? "body"
           : kind == DomKind::Html ? "html"
                                   : "FictionBook"),
      scanner_(bytes) {}

void ChapterWalk::end_step(WalkStep& step) {
    step = WalkStep{};
    step.kind = WalkStep::Kind::End;
    step.name = open_.back();
    step.depth = open_.size() - 1;
    step.tag = step.depth == close_to_ ? close_tag_ : nullptr;
    popped_ = true;
}

bool ChapterWalk::next(WalkStep& step) {
    if (popped_) {
        popped_ = false;
        if (foreign(open_.back())) --foreign_;
        open_.pop_back();
        if (open_.empty()) root_done_ = true;
    }
    if (close_to_ != kNone && open_.size() > close_to_) {
        end_step(step);
        return true;
    }
    close_to_ = kNone;
    close_tag_ = nullptr;
    if (start_waits_) {
        start_waits_ = false;
        step = WalkStep{};
        step.kind = WalkStep::Kind::Start;
        step.tag = &token_;
        step.name = start_name_;
        step.depth = open_.size();
        step.empty = token_.self_closing || (html_names_ && void_element(start_name_));
        if (step.empty && open_.empty()) root_done_ = true;
        if (!step.empty) {
            open_.push_back(start_name_);
            if (foreign(start_name_)) ++foreign_;
            const Raw raw = foreign_ ? Raw::No : raw_of(start_name_, kind_);
            if (raw != Raw::No) {
                scanner_.raw_text(raw == Raw::ToTheEnd ? std::string_view() : token_.name, kind_ == DomKind::Xhtml);
                raw_next_ = true;
                raw_unescaped_ = raw == Raw::Unescaped;
            }
        }
        return true;
    }
    while (!at_end_) {
        if (from_token(step)) return true;
    }
    // The chapter's end ends every element still open.
    if (!open_.empty()) {
        close_to_ = 0;
        end_step(step);
        return true;
    }
    return false;
}

// Reads one token; true when it makes a step.
bool ChapterWalk::from_token(WalkStep& step) {
    const bool raw = raw_next_;
    raw_next_ = false;
    if (!scanner_.next(token_)) {
        at_end_ = true;
        return false;
    }
    const xml::Token& t = token_;
    if (t.kind == xml::Kind::Start) {
        std::string name = xml::local_name(t.name);
        if (!html_names_) {
            auto bare = t.name;
            if (auto colon = bare.rfind(':'); colon != std::string_view::npos) bare = bare.substr(colon + 1);
            name = std::string(bare);
        }
        if (kind_ == DomKind::Fb2 && name == "binary") {
            if (t.self_closing) return false;
            // Its bytes, up to the end tag that ends it (binaries hold no
            // binaries, but one that claims to is passed over whole).
            step = WalkStep{};
            step.kind = WalkStep::Kind::Binary;
            step.begin = t.begin;
            step.id = xml::attr(t, "id");
            std::size_t depth = 1;
            step.end = bytes_.size();
            while (scanner_.next(token_)) {
                if (token_.kind == xml::Kind::Start && !token_.self_closing && xml::local_name(token_.name) == "binary")
                    ++depth;
                if (token_.kind == xml::Kind::End && xml::local_name(token_.name) == "binary" && --depth == 0) {
                    step.end = token_.end;
                    break;
                }
            }
            if (depth != 0) at_end_ = true;
            return true;
        }
        if (open_.empty()) {
            if (root_done_) return false;
            if (name != top_) {
                step = WalkStep{};
                step.kind = WalkStep::Kind::Outside;
                step.tag = &token_;
                // (A head's script or style, read as it stands.)
                if (!t.self_closing && raw_of(name, kind_) != Raw::No)
                    scanner_.raw_text(raw_of(name, kind_) == Raw::ToTheEnd ? std::string_view() : t.name,
                                      kind_ == DomKind::Xhtml);
                return true;
            }
        }
        start_name_ = std::move(name);
        start_waits_ = true;
        after_end_ = false;
        // Sloppy HTML: a paragraph or a list item does not hold another.
        if (html_names_ && !open_.empty() && (start_name_ == "p" || start_name_ == "li") &&
            open_.back() == start_name_) {
            close_to_ = open_.size() - 1;
            close_tag_ = nullptr;
        }
        return next(step);
    }
    if (t.kind == xml::Kind::End) {
        if (open_.empty()) {
            if (root_done_) return false;
            step = WalkStep{};
            step.kind = WalkStep::Kind::Outside;
            step.tag = &token_;
            return true;
        }
        const std::string name = xml::local_name(t.name);
        // HTML ends its body and its page only where the page ends: what
        // follows a stray "</body>" or "</html>" is the body's still.
        // (Whitespace after it is left out, as where the page ends.)
        if (html_names_ && (name == "body" || name == "html")) {
            after_end_ = true;
            return false;
        }
        for (std::size_t k = open_.size(); k > 0; --k) {
            const bool same = html_names_ ? open_[k - 1] == name : xml::local_name(open_[k - 1]) == name;
            if (!same) continue;
            close_to_ = k - 1;
            close_tag_ = &token_;
            end_step(step);
            return true;
        }
        return false;
    }
    if (t.kind != xml::Kind::Text || open_.empty()) return false;
    std::string_view text = bytes_.substr(t.begin, t.end - t.begin);
    if (after_end_ && text.find_first_not_of(" \t\r\n\f") == std::string_view::npos) return false;
    after_end_ = false;
    step = WalkStep{};
    step.kind = WalkStep::Kind::Text;
    step.begin = t.begin;
    step.end = t.end;
    step.raw = raw;
    if (raw) {
        if (raw_unescaped_ && text.find('&') != std::string_view::npos) {
            text_ = xml::unescape(text);
            text = text_;
        }
    } else if (text.starts_with("<![CDATA[")) {
        text.remove_prefix(9);
        if (text.ends_with("]]>")) text.remove_suffix(3);
    } else if (text.find('&') != std::string_view::npos) {
        text_ = xml::unescape(text);
        text = text_;
    }
    step.text = text;
    return true;
}

}  // namespace crengine_shim
