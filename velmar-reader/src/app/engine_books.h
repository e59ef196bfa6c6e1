// The open document as the modes' narrow views of a book ask for it.
#pragma once

#include <string>

#include "app/bounds.h"
#include "app/notes_export.h"
#include "app/words.h"
#include "crengine/document.h"
#include "velmar_ui/typography.h"

namespace velmar_reader::app {

// Holds a reference and owns nothing, so the Document must outlive this object. A page change made
// through it acts on that same document, not on a private copy.
class DocumentWords : public WordsBook {
public:
    explicit DocumentWords(crengine::document::Document& doc) : doc_(doc) {}
    std::expected<std::uint32_t, std::string> page_count() override;
    std::expected<void, std::string> go_to_page(std::uint32_t page) override;
    std::expected<std::string, std::string> position() override;
    std::expected<std::string, std::string> range_text(const std::string& from, const std::string& to) override;
    std::expected<std::string, std::string> position_text(const std::string& at) override;

private:
    crengine::document::Document& doc_;
};

// Borrows the document in the same way. An empty result from compare means the order is not known,
// which differs from equal, so a caller must test it before using the value.
class DocumentNotes : public NotesBook {
public:
    explicit DocumentNotes(crengine::document::Document& doc) : doc_(doc) {}
    std::expected<std::uint32_t, std::string> page_of(const std::string& position) override;
    std::optional<std::strong_ordering> compare(const std::string& a, const std::string& b) override;

private:
    crengine::document::Document& doc_;
};

// The second layout opened and laid out as the reader does, with the
// typography the relayout mode applied.
class DocumentLayouts : public SecondLayouts {
public:
    // The book and the typography are taken by value and moved in, so the object keeps its own and
    // only doc must outlive it.
    DocumentLayouts(crengine::document::Document& doc, std::string book, velmar_ui::typography::Resolved typography,
                    std::optional<std::uint32_t> fixed_px, bool header, bool footer)
        : doc_(doc), book_(std::move(book)), typography_(std::move(typography)), fixed_px_(fixed_px), header_(header),
          footer_(footer)
    {
    }
    std::expected<std::uint32_t, std::string> open(std::uint32_t width, std::uint32_t height) override;
    std::expected<std::uint32_t, std::string> lay_out_again(std::uint32_t width, std::uint32_t height) override;
    // Must be called explicitly, since the class declares no destructor that would do it. The
    // stored settings stay in place afterwards.
    void close() override { doc_.close_aside(); }

private:
    crengine::document::Document& doc_;
    std::string book_;
    velmar_ui::typography::Resolved typography_;
    // Goes to the book functions as it is, so an absent value stays distinct from a size of 0.
    std::optional<std::uint32_t> fixed_px_;
    bool header_, footer_;
};

}  // namespace velmar_reader::app
