// The open document as the modes' narrow views of a book ask for it.
#pragma once

#include <string>

#include "crengine/document.h"
#include "modes/bounds.h"
#include "modes/notes_export.h"
#include "modes/words.h"
#include "orvell_platform/error.h"
#include "orvell_records/typography.h"

namespace velmar_reader::app {

// Serves the words mode. go_to_page acts on the shared document itself, so a page change made here
// is seen by everyone who holds that document.
class DocumentWords : public WordsBook {
public:
    explicit DocumentWords(crengine::document::Document& doc) : doc_(doc) {}
    orvell_platform::Result<std::uint32_t> page_count() override;
    orvell_platform::Status go_to_page(std::uint32_t page) override;
    orvell_platform::Result<std::string> position() override;
    orvell_platform::Result<std::string> range_text(const std::string& from, const std::string& to) override;
    orvell_platform::Result<std::string> position_text(const std::string& at) override;
    orvell_platform::Result<std::string> end_position() override;
    orvell_platform::Result<bool> runs_on(const std::string& at) override;

private:
    // Borrowed, not owned: the document must outlive this object.
    crengine::document::Document& doc_;
};

// Serves the notes export, which needs just two things from the book: the page of a position and
// the order of two positions.
class DocumentNotes : public NotesBook {
public:
    explicit DocumentNotes(crengine::document::Document& doc) : doc_(doc) {}
    orvell_platform::Result<std::uint32_t> page_of(const std::string& position) override;
    // Empty when the engine cannot order the two, so a sort built on this needs a rule of its own
    // for that case.
    std::optional<std::strong_ordering> compare(const std::string& a, const std::string& b) override;

private:
    crengine::document::Document& doc_;
};

// The second layout opened and laid out as the reader does, with the
// typography the relayout mode applied.
class DocumentLayouts : public SecondLayouts {
public:
    // The path and typography are taken by value and moved in, so this object keeps its own copies
    // and later changes to the caller's do not reach it. The document is held by reference and
    // must outlive it.
    DocumentLayouts(crengine::document::Document& doc, std::string book,
                    orvell_records::typography::Resolved typography, std::optional<std::uint32_t> fixed_px, bool header,
                    bool footer)
        : doc_(doc),
          book_(std::move(book)),
          typography_(std::move(typography)),
          fixed_px_(fixed_px),
          header_(header),
          footer_(footer) {}
    orvell_platform::Result<std::uint32_t> open(std::uint32_t width, std::uint32_t height) override;
    orvell_platform::Result<std::uint32_t> lay_out_again(std::uint32_t width, std::uint32_t height) override;
    // Ends just the second layout; the document stays open for the caller.
    void close() override { doc_.close_aside(); }

private:
    crengine::document::Document& doc_;
    std::string book_;
    // open and lay_out_again pass on the same typography, fixed size, header and footer, so the
    // two layouts can differ only in width and height.
    orvell_records::typography::Resolved typography_;
    std::optional<std::uint32_t> fixed_px_;
    bool header_, footer_;
};

}  // namespace velmar_reader::app
