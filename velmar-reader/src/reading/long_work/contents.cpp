#include "reading/long_work/long_work.h"

#include <algorithm>
#include <functional>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/way_out.h"
#include "reading/loop.h"
#include "reading/marks_flow.h"
#include "reading/page_publish.h"
#include "reading/park.h"
#include "say.h"

namespace velmar_reader::app {

namespace {

// Whether a stop has been asked for: the start's long steps look between
// their parts, so a stop during a big book's start is answered in its time
// rather than at the loop's first turn.
bool stopping() { return orvell_platform_linux::way_out::begun(); }

}  // namespace

// The book's contents and page list, and its annotations, placed in this
// layout, into the view: everything that needs the whole book laid out. Each entry of the contents and of the page list
// is placed on its page, seconds for a list of thousands on a slow device,
// so the lists are read in parts (Reading::learning), each part until the
// budget is spent or a stop comes; the view takes them once both are whole.
Learnt learn_some(Reading& r, std::uint32_t budget_ms) {
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    if (!r.learning) r.learning.emplace();
    Learning& l = *r.learning;
    const auto began = Clock::now();
    const auto enough = [&] { return stopping() || (budget_ms > 0 && ms_since(began) >= budget_ms); };
    ++l.steps;
    const auto step_end = [&](Learnt how) {
        l.longest_ms = std::max<std::uint64_t>(l.longest_ms, ms_since(began));
        return how;
    };
    // One list read on from where it stopped: none when it is whole,
    // otherwise how the step ends. A list the engine will not give counts
    // as none.
    const auto read_on = [&](auto& into, bool& whole, const auto& part, const std::string& name,
                             const std::function<void(const std::string&)>& refused) -> std::optional<Learnt> {
        if (whole) return std::nullopt;
        if (auto got = part(std::uint32_t(into.size()), enough)) {
            into.insert(into.end(), std::make_move_iterator(got->entries.begin()),
                        std::make_move_iterator(got->entries.end()));
            whole = got->whole && into.size() >= got->size;
            if (!whole && stopping()) {
                say("asked to stop while the " + name + " was being read (at entry " + std::to_string(into.size()) +
                    (got->whole ? " of " + std::to_string(got->size) : std::string(", the rest not yet read")) + ").");
                return Learnt::Stopped;
            }
        } else {
            if (refused) refused(got.error().text());
            into.clear();
            whole = true;
        }
        if (!whole) return stopping() ? Learnt::Stopped : Learnt::More;
        return std::nullopt;
    };
    // After a relayout the start's own lines may be said already: the lists
    // are then placed again, with a relayout's words for a list refused.
    const bool again = !r.contents_lines_owed;
    const auto refused_contents = [again](const std::string& why) {
        if (again)
            say("could not refresh contents after reflow: " + why);
        else
            say("the engine would not give the table of contents (" + why +
                "), so the header band names the book rather than the chapter and the sheet says the book has none.");
    };
    const auto refused_list = [again](const std::string& why) {
        if (again) say("could not refresh printed pages after reflow: " + why);
    };
    // The contents sheet lists the entries as they come: those of the layout
    // before (a relayout's) give way to this one's first part.
    const std::size_t listed = l.toc.size();
    const auto toc_ended = read_on(
        l.toc, l.toc_done, [&](std::uint32_t from, const auto& e) { return doc.toc_part(from, e); },
        "table of contents", refused_contents);
    if (l.toc.size() != listed || (listed == 0 && l.toc_done)) {
        if (listed == 0) v.toc.clear();
        for (std::size_t i = v.toc.size(); i < l.toc.size(); ++i)
            v.toc.push_back({l.toc[i].title, l.toc[i].position, l.toc[i].depth, l.toc[i].page});
        if (v.sheet == 1) r.dirty = true;
    }
    if (toc_ended) return step_end(*toc_ended);
    // The page list in the next step when this one is spent.
    if (!l.list_done && enough()) return step_end(stopping() ? Learnt::Stopped : Learnt::More);
    if (auto ended = read_on(
            l.page_list, l.list_done, [&](std::uint32_t from, const auto& e) { return doc.page_list_part(from, e); },
            "page list", refused_list))
        return step_end(*ended);
    if (stopping()) return step_end(Learnt::Stopped);
    // The chapters (for the header and the footer) and the contents sheet's
    // entries come from one answer of the engine, so the sheet lists what
    // the header names.
    r.chapters.clear();
    v.toc.clear();
    r.chapters.reserve(l.toc.size());
    v.toc.reserve(l.toc.size());
    for (const auto& entry : l.toc) {
        r.chapters.push_back({entry.title, entry.page});
        v.toc.push_back({entry.title, entry.position, entry.depth, entry.page});
    }
    if (!again)
        say(orvell_platform::text::quoted(r.title) + " by " + orvell_platform::text::quoted(doc.author().value_or("")) +
            ", " + std::to_string(r.chapters.size()) + " entries in the table of contents, " +
            std::to_string(l.page_list.size()) + " in the page list, language " +
            (r.language.empty() ? std::string("unknown") : r.language));
    if (l.steps > 1)
        say(std::string(again ? "the contents were placed again in " : "the contents were read in ") +
            std::to_string(l.steps) + " part(s) between the loop's turns, the longest " +
            std::to_string(std::max(l.longest_ms, ms_since(began))) + " ms");
    v.publisher_labels.clear();
    for (const auto& entry : l.page_list) v.publisher_labels.emplace_back(entry.label, entry.page);
    r.learning.reset();
    v.toc_coming = false;
    if (v.sheet == 1) r.dirty = true;
    resolve_notes(doc, v.annotations, r.chapters, r.book->pages);
    if (!again) say(std::to_string(v.annotations.size()) + " annotation(s) in this book");
    r.contents_lines_owed = false;
    return Learnt::Done;
}

namespace {

// The contents whole: the bands name the chapter, the annotations are on
// their pages (so the page shown is drawn again with its marks), a
// relayout says what it came to, and the start's end follows.
void learnt(Reading& r) {
    if (r.relaying) {
        relaid(r);
    } else {
        update_where(*r.view, *r.book->doc, r.chapters);
        refresh_marks(*r.book->doc, *r.view);
        publish_page(*r.window, *r.images, *r.surface, *r.view);
    }
    if (!r.ended && !r.ending) r.ending = 0;
}

}  // namespace

std::optional<int> learn_more(Reading& r, std::uint32_t budget_ms) {
    switch (learn_some(r, budget_ms)) {
        case Learnt::More:
            return std::nullopt;
        case Learnt::Stopped:
            // The leave writes none of the lists read so far.
            r.learning.reset();
            return leave(r, "asked to stop while the book was being learnt; saving the page and closing the book.");
        case Learnt::Done:
            break;
    }
    learnt(r);
    // The page on the glass stays: only what the contents changed around it
    // (the chapter in the bands, the marks) is drawn.
    show_page(r, false, false);
    return std::nullopt;
}

bool learnt_whole(Reading& r) {
    if (!r.learning) return true;
    if (learn_some(r, 0) != Learnt::Done) return false;
    learnt(r);
    r.dirty = true;
    return true;
}

}  // namespace velmar_reader::app
