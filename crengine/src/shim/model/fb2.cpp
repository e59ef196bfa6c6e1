// FictionBook: MuPDF reads the book; the model takes its title, authors,
// language and cover from the book's own description. A FictionBook inside
// a ZIP (.fb2.zip, .fbz, .zip) is its one FictionBook file.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "direction.h"
#include "orvell_formats/coverfile.h"
#include "orvell_formats/zip.h"
#include "orvell_platform/base64.h"
#include "orvell_platform_linux/log.h"
#include "markup_encoding.h"
#include "loaders.h"
#include "zipped_book.h"
#include "svg.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// A binary's bytes: FictionBooks break their base64 into lines, and
// nothing else is passed over (a byte outside the alphabet or a misplaced
// '=' would shift every byte after it: the picture is refused instead).
std::optional<std::string> binary_bytes(std::string_view base64) {
    return orvell_platform::from_base64(base64, orvell_platform::Base64Spaces::skipped);
}

constexpr const char* kCoverNotBase64 = "the cover picture is not base64";

}  // namespace

bool load_fb2_text(const std::string& bytes, Book& book) {
    const std::string text = xml::to_utf8(bytes);
    xml::Scanner s(text);
    xml::Token t;
    std::vector<std::string> stack;
    std::string cover_ref;
    std::string author, nickname;
    std::size_t from = 0;
    std::string binary_id;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start) {
            auto n = xml::local_name(t.name);
            if (n == "image" && !stack.empty() && stack.back() == "coverpage") {
                cover_ref = xml::attr(t, "href");
                book.names_cover = !cover_ref.empty();
            }
            if (n == "binary") binary_id = xml::attr(t, "id");
            if (!t.self_closing) {
                stack.push_back(n);
                from = t.end;
            }
        } else if (t.kind == xml::Kind::End) {
            auto n = xml::local_name(t.name);
            bool in_title_info = std::find(stack.begin(), stack.end(), "title-info") != stack.end();
            auto inner = std::string_view(text).substr(from, t.begin - from);
            if (in_title_info) {
                if (n == "book-title" && book.title.empty()) book.title = collapse(xml::unescape(inner));
                if (n == "lang" && book.language.empty()) book.language = collapse(xml::unescape(inner));
                if ((n == "first-name" || n == "middle-name" || n == "last-name") &&
                    std::find(stack.begin(), stack.end(), "author") != stack.end()) {
                    auto part = collapse(xml::unescape(inner));
                    if (!part.empty()) author += (author.empty() ? "" : " ") + part;
                }
                if (n == "nickname" && std::find(stack.begin(), stack.end(), "author") != stack.end())
                    nickname = collapse(xml::unescape(inner));
                // An author known only by a nickname is named by it.
                if (n == "author") {
                    if (author.empty()) author = nickname;
                    if (!author.empty()) book.authors += (book.authors.empty() ? "" : "|") + author;
                    author.clear();
                    nickname.clear();
                }
            }
            if (n == "binary" && !cover_ref.empty() && "#" + binary_id == cover_ref)
                book.cover = binary_bytes(inner).value_or(std::string());
            if (!stack.empty()) stack.pop_back();
        }
    }
    return true;
}

namespace {

// The largest picture, in bytes as stored, the reader decodes (the cover
// reader's budget): base64 takes four bytes for three.
constexpr std::uint64_t kLargestBase64 = orvell_formats::coverfile::kPictureBudget / 3 * 4 + 4;

// The most base64 of a shown picture kept as it is met (most pictures of
// books are far smaller).
constexpr std::size_t kKeptBase64 = 2u << 20;

// One <binary> of a FictionBook: where its base64 text lies in the source,
// and where it would go in the text the source is read into.
struct Binary {
    std::uint64_t from = 0, size = 0;  // in the source
    std::size_t tag_at = 0;            // in the text, the start tag
    std::size_t text_at = 0;           // in the text, just after the start tag
    std::string id;
    // Its content as the one reading of the source met it, kept when a
    // picture before it showed it (FictionBooks put their binaries after
    // their text), so that it is not read again: up to kKeptBase64 bytes
    // (one larger is read again, so that one past the most a picture is
    // decoded to is not held for nothing).
    bool kept = false;
    std::string content;
};

// A FictionBook read through once, a piece at a time, with the contents of
// its binaries left out: a book's pictures are most of its bytes (a 200 MB
// cover is one line of base64). Those the book shows before them are kept
// as they are met; one shown only after it is read again, from the source.
class Splitter {
public:
    void feed(std::string_view piece) {
        window_ += piece;
        std::size_t at = 0;
        for (;;) {
            if (!inside_) {
                const std::size_t open = window_.find("<binary", at);
                if (open == std::string::npos) {
                    // A start tag may be cut by the piece's end.
                    const std::size_t keep = std::min<std::size_t>(window_.size() - at, 7);
                    emit(at, window_.size() - keep);
                    at = window_.size() - keep;
                    break;
                }
                const std::size_t close = window_.find('>', open);
                if (close == std::string::npos) {
                    emit(at, open);
                    at = open;
                    break;
                }
                const char after = window_[open + 7];
                emit(at, close + 1);
                at = close + 1;
                if (window_[close - 1] == '/' ||
                    !(after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '>'))
                    continue;  // an empty binary, or another name
                inside_ = true;
                Binary b;
                b.from = base_ + at;
                b.tag_at = text.size() - (close + 1 - open);
                b.text_at = text.size();
                b.kept = shown_before(b.tag_at);
                binaries.push_back(std::move(b));
            } else {
                const std::size_t end = window_.find("</binary", at);
                if (end == std::string::npos) {
                    const std::size_t keep = std::min<std::size_t>(window_.size() - at, 8);
                    take(at, window_.size() - keep);
                    at = window_.size() - keep;
                    break;
                }
                take(at, end);
                binaries.back().size = base_ + end - binaries.back().from;
                inside_ = false;
                at = end;
            }
        }
        base_ += at;
        window_.erase(0, at);
    }
    void finish() {
        if (inside_) {
            take(0, window_.size());
            binaries.back().size = base_ + window_.size() - binaries.back().from;
        } else {
            text += window_;
        }
        window_.clear();
    }

    std::string text;
    std::vector<Binary> binaries;

private:
    void emit(std::size_t from, std::size_t to) {
        if (to > from) text.append(window_, from, to - from);
    }
    // Whether a picture of the text before the binary whose start tag ends
    // the text shows it (the pictures are gathered as far as the text goes,
    // which ends at a tag's end, as shown_pictures finds them).
    bool shown_before(std::size_t tag_at) {
        xml::Scanner s(std::string_view(text).substr(scanned_));
        xml::Token t;
        std::string id;
        while (s.next(t)) {
            if (t.kind != xml::Kind::Start) continue;
            const std::string n = xml::local_name(t.name);
            if (n == "image") {
                const std::string href = xml::attr(t, "href");
                if (href.size() > 1 && href[0] == '#') shown_.insert(href.substr(1));
            } else if (n == "binary" && scanned_ + t.begin == tag_at) {
                id = xml::attr(t, "id");
            }
        }
        scanned_ = text.size();
        return !id.empty() && shown_.count(id) > 0;
    }
    // Keeps window_[from, to) of a binary kept, while it is within
    // kKeptBase64.
    void take(std::size_t from, std::size_t to) {
        Binary& b = binaries.back();
        if (!b.kept || to <= from) return;
        if (b.content.size() + (to - from) > kKeptBase64) {
            b.kept = false;
            std::string().swap(b.content);
            return;
        }
        b.content.append(window_, from, to - from);
    }
    std::set<std::string> shown_;
    std::size_t scanned_ = 0;
    std::string window_;
    std::uint64_t base_ = 0;  // the source's offset of window_'s start
    bool inside_ = false;
};

// The ids of the binaries the book shows (its <image> elements, the cover
// page's among them), and each binary's own id, from the text without the
// binaries' contents.
std::set<std::string> shown_pictures(const std::string& text, std::vector<Binary>& binaries) {
    std::set<std::string> shown;
    xml::Scanner s(text);
    xml::Token t;
    std::size_t k = 0;
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start) continue;
        const std::string n = xml::local_name(t.name);
        if (n == "image") {
            const std::string href = xml::attr(t, "href");
            if (href.size() > 1 && href[0] == '#') shown.insert(href.substr(1));
        } else if (n == "binary") {
            // The splitter's binaries are the start tags it left open, in order.
            while (k < binaries.size() && binaries[k].text_at < t.end) ++k;
            if (k < binaries.size() && binaries[k].text_at == t.end) binaries[k].id = xml::attr(t, "id");
        }
    }
    return shown;
}

// The text MuPDF and the model read: the binaries the book shows put back
// (each read from the source by fetch), the others left out whole (MuPDF
// reads every binary when it opens the book, and one that is no picture,
// an empty one too, makes it drop every picture and the book's styles);
// markup nested past the bound flattened.
bool fill_book(const std::string& what, Splitter& split,
               const std::function<bool(std::uint64_t, std::uint64_t, std::string&)>& fetch, Book& book,
               std::string& error) {
    const std::set<std::string> shown = shown_pictures(split.text, split.binaries);
    // A book in an encoding MuPDF would not read is made UTF-8 (encoding.h),
    // for the model here and for MuPDF below. The binaries' places are the
    // source's bytes, so the model reads a recoded copy and MuPDF's text is
    // recoded once they are put back.
    std::string utf8 = split.text;
    encoding::Encoding taken;
    const bool recoded = encoding::recode_markup(utf8, what.substr(what.rfind('/') + 1), true, &taken);
    if (!load_fb2_text(recoded ? utf8 : split.text, book)) return false;
    utf8.clear();
    utf8.shrink_to_fit();
    std::string cover_id;
    {
        // The cover's id, as load_fb2_text found the reference.
        xml::Scanner s(split.text);
        xml::Token t;
        std::vector<std::string> stack;
        while (s.next(t) && cover_id.empty()) {
            if (t.kind == xml::Kind::Start) {
                const std::string n = xml::local_name(t.name);
                if (n == "image" && !stack.empty() && stack.back() == "coverpage") {
                    const std::string href = xml::attr(t, "href");
                    if (href.size() > 1 && href[0] == '#') cover_id = href.substr(1);
                }
                if (!t.self_closing) stack.push_back(n);
            } else if (t.kind == xml::Kind::End && !stack.empty()) {
                stack.pop_back();
            }
        }
    }
    std::string text;
    text.reserve(split.text.size());
    std::size_t copied = 0;
    for (Binary& b : split.binaries) {
        if (b.id == cover_id && !cover_id.empty()) {
            book.cover_id = cover_id;
            book.cover_from = b.from;
            book.cover_size = b.size;
        }
        const bool shown_here = shown.count(b.id) && b.size <= kLargestBase64;
        if (shown.count(b.id) && !shown_here)
            orvell_platform_linux::log::say("crengine: " + what + ": the picture \"" + b.id + "\" is " +
                                            std::to_string(b.size) + " bytes of base64, more than the " +
                                            std::to_string(kLargestBase64) + " this reader decodes, so it is left out");
        if (b.tag_at < copied) continue;  // inside one left out before
        text.append(split.text, copied, b.tag_at - copied);
        std::string content;
        if (shown_here) {
            content = std::move(b.content);
            if (!b.kept && !fetch(b.from, b.size, content)) {
                error = "cannot read the book";
                return false;
            }
        }
        // A picture is drawn from the bytes the session's covers are read
        // from, or not at all: one MuPDF's own decoder would guess at (it
        // passes over, or stops at, what is not base64) is left out like a
        // picture too large, and a cover so refused is refused the same
        // when asked for.
        const bool decodable =
            shown_here && orvell_platform::is_base64(content, orvell_platform::Base64Spaces::skipped);
        if (shown_here && !decodable) {
            orvell_platform_linux::log::say("crengine: " + what + ": the picture \"" + b.id +
                                            "\" is not base64, so it is left out");
            if (b.id == cover_id && !cover_id.empty()) book.cover_refusal = kCoverNotBase64;
        }
        if (decodable) {
            text.append(split.text, b.tag_at, b.text_at - b.tag_at);
            text += content;
            copied = b.text_at;
        } else {
            // The element whole: its start tag, and its end tag when it has one.
            const std::size_t end = split.text.find('>', b.text_at);
            const bool closed = split.text.compare(b.text_at, 8, "</binary") == 0 && end != std::string::npos;
            copied = closed ? end + 1 : b.text_at;
        }
    }
    text.append(split.text, copied, std::string::npos);
    split.text.clear();
    // In the encoding told from the text without them: told again, it
    // would be read through once more.
    if (recoded) encoding::recode_markup_as(text, taken);
    if (auto no_nul = xml::without_nul(text)) text = std::move(*no_nul);
    Depth depth;
    if (auto flat = flatten_deep(text, false, depth)) {
        say_flattened(what, depth);
        text = std::move(*flat);
    }
    // Its right-to-left paragraphs named so (direction.h), all of them when
    // its <lang> is written right to left.
    if (auto directed = with_directions(text, rtl_language(book.language))) text = std::move(*directed);
    book.entries.push_back({"book.fb2", std::move(text)});
    return true;
}

}  // namespace

bool load_fb2(const std::string& path, const OpenedFile& file, Book& book, std::string& error) {
    // Read by offset, a megabyte at a time, and a binary the book shows
    // that was not kept as it was met again from the same file.
    auto read_at = [&](std::uint64_t from, std::size_t size, char* out) { return file.read_at(from, size, out); };
    Splitter split;
    std::string piece(1 << 20, '\0');
    for (std::uint64_t at = 0;;) {
        const long n = read_at(at, piece.size(), piece.data());
        if (n < 0) {
            error = "cannot read the book";
            return false;
        }
        if (n == 0) break;
        split.feed(std::string_view(piece.data(), std::size_t(n)));
        at += std::uint64_t(n);
    }
    split.finish();
    auto fetch = [&](std::uint64_t from, std::uint64_t size, std::string& out) {
        out.resize(std::size_t(size));
        return read_at(from, std::size_t(size), out.data()) == long(size);
    };
    if (!fill_book(path, split, fetch, book, error)) return false;
    // The cover is decoded when it is first asked for.
    if (book.cover_size == 0 || !book.cover_refusal.empty()) book.cover_id.clear();
    return true;
}

bool load_zipped_fb2(const std::string& path, const OpenedFile& file, const ZippedBook& zipped, Book& book,
                     std::string& error) {
    // Held whole, as a zipped text is, and bounded the same way.
    for (const auto& name : zipped.names) {
        if (!lower(name).ends_with(".fb2")) continue;
        std::string raw;
        if (!read_book_member(zipped, file, path, name, book, raw, error)) return false;
        Splitter split;
        split.feed(raw);
        split.finish();
        auto fetch = [&](std::uint64_t from, std::uint64_t size, std::string& out) {
            if (from > raw.size() || size > raw.size() - from) return false;
            out.assign(raw, std::size_t(from), std::size_t(size));
            return true;
        };
        if (!fill_book(path, split, fetch, book, error)) return false;
        book.entries.back().name = name;
        // Out of a ZIP the source is in memory now: the cover is decoded
        // from it at once, within the bound.
        if (book.cover_size > kLargestBase64) {
            book.cover_refusal = "the cover picture is " + std::to_string(book.cover_size) +
                                 " bytes of base64, more than the " + std::to_string(kLargestBase64) +
                                 " this reader decodes";
        } else if (book.cover_size > 0 && book.cover_refusal.empty()) {
            auto cover =
                binary_bytes(std::string_view(raw).substr(std::size_t(book.cover_from), std::size_t(book.cover_size)));
            if (cover)
                book.cover = std::move(*cover);
            else
                book.cover_refusal = kCoverNotBase64;
        }
        return true;
    }
    error = "the archive holds no FictionBook";
    return false;
}

std::string fb2_cover(const Book& book, std::string& refusal) {
    if (book.cover_size > kLargestBase64) {
        refusal = "the cover picture is " + std::to_string(book.cover_size) + " bytes of base64, more than the " +
                  std::to_string(kLargestBase64) + " this reader decodes";
        return {};
    }
    // Its binary is back in the text MuPDF reads (the cover page shows it):
    // taken from there, not read from the file again; a book in pieces has
    // it in the piece whose cover page shows it.
    for (const Entry& e : book.entries) {
        if (!book.pieced.empty() && !book.in_spine(e.name)) continue;
        const std::string_view text = book.pieced.empty() ? std::string_view(e.bytes) : entry_view(book, e);
        for (std::size_t at = text.find("<binary"); at != std::string_view::npos; at = text.find("<binary", at + 7)) {
            const std::size_t close = text.find('>', at);
            if (close == std::string_view::npos) break;
            xml::Scanner s(text.substr(at, close + 1 - at));
            xml::Token t;
            if (!s.next(t) || t.kind != xml::Kind::Start || xml::local_name(t.name) != "binary" ||
                xml::attr(t, "id") != book.cover_id)
                continue;
            const std::size_t end = text.find('<', close);
            auto cover = binary_bytes(text.substr(close + 1, end == std::string_view::npos ? end : end - close - 1));
            if (!cover) refusal = kCoverNotBase64;
            return std::move(cover).value_or(std::string());
        }
        if (book.pieced.empty()) break;  // the one text
    }
    return {};
}

}  // namespace crengine_shim
