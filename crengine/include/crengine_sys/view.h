// The raw layer of the binding: an owning handle to one view of the engine
// shim's C interface, with one thin method per C function the binding uses.
// The methods hand the C side NUL-terminated texts and answer its return
// code unchanged; checking and converting is the binding's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "crengine/error.h"
#include "crengine_shim.h"

namespace crengine_sys::view {

// Holds one cre_view pointer and passes it as the first argument of each shim call, so that a
// caller deals with an owned object instead of a bare C pointer. A view is made by create() and
// handed on by moving, with one owner at a time. The methods are const because they leave the
// pointer alone, yet many of them change the engine's state behind it. Results come back through
// out-parameters, while the returned int is only the error code. Since the next call that takes
// the view clears its last-error text, last_error() has to be read straight after the call that
// failed.
class View {
public:
    // cre_create; a zero code that left no view is a failure with code -7.
    static crengine::error::Result<View> create();
    ~View();
    // Nulling the source leaves a single owner of the pointer, so the destructor of the moved-from
    // object does not meet the view that now lives here. Result<View> relies on this move to carry
    // a new view out of create().
    View(View&& other) noexcept : v_(other.v_) { other.v_ = nullptr; }
    View& operator=(View&& other) noexcept;
    // A copy would put the same pointer under two destructors, so copying is refused at compile
    // time.
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // cre_close: closes the open book and keeps the view.
    int close() const;
    // The shim's last-error text of this view (invalid UTF-8 replaced).
    std::string last_error() const;
    // The pointer is only lent: ownership stays here, and it must not be used once this object is
    // destroyed or destroyed after a move to another owner.
    cre_view* raw() const { return v_; }

    int set_data_dir(const char* dir) const { return cre_set_data_dir(v_, dir); }
    int set_font_dir(const char* dir) const { return cre_set_font_dir(v_, dir); }
    int set_cache_dir(const char* dir, int mb) const { return cre_set_cache_dir(v_, dir, mb); }
    // C has no bool in this interface, so flags go over as exactly 1 or 0, here and in the other
    // methods that take one.
    int set_document_cache(bool on) const { return cre_set_document_cache(v_, on ? 1 : 0); }
    int set_storage_mb(int mb) const { return cre_set_storage_mb(v_, mb); }
    int set_page_size(int w, int h) const { return cre_set_page_size(v_, w, h); }
    int set_dpi(int dpi) const { return cre_set_dpi(v_, dpi); }
    int set_font_size(int size) const { return cre_set_font_size(v_, size); }
    int set_font_weight(int weight) const { return cre_set_font_weight(v_, weight); }
    // The value is in hundredths: a gamma of 1.2 is passed as 120.
    int set_font_gamma(int gamma) const { return cre_set_font_gamma(v_, gamma); }
    int set_line_spacing(int percent) const { return cre_set_line_spacing(v_, percent); }
    // The order is left, top, right, bottom. All four are plain ints, so the compiler does not
    // notice two that are swapped.
    int set_margins(int l, int t, int r, int b) const { return cre_set_margins(v_, l, t, r, b); }
    int set_justify(int mode) const { return cre_set_justify(v_, mode); }
    int set_embedded_styles(bool on) const { return cre_set_embedded_styles(v_, on ? 1 : 0); }
    int set_font_face(const char* face, bool forced) const { return cre_set_font_face(v_, face, forced ? 1 : 0); }
    int set_hyphenation_language(const char* tag) const { return cre_set_hyphenation_language(v_, tag); }
    int set_hyphenation_by_book(bool on) const { return cre_set_hyphenation_by_book(v_, on ? 1 : 0); }
    int fallback_faces(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_fallback_faces(v_, buf, size, needed);
    }
    // Unlike render_page, this call has no pitch argument, so a caller cannot describe rows with
    // padding between them.
    int fit_image(const char* path, unsigned char* buf, std::size_t len, int w, int h) const {
        return cre_fit_image(v_, path, buf, len, w, h);
    }
    int open_file(const char* path) const { return cre_open_file(v_, path); }
    int open_file_unlaid(const char* path) const { return cre_open_file_unlaid(v_, path); }
    int open_file_first(const char* path) const { return cre_open_file_first(v_, path); }
    // Meant for a loop that ends when done is 1 or the code is non-zero; testing done alone could
    // spin on after a failure.
    int count_step(int budget_ms, int* done) const { return cre_count_step(v_, budget_ms, done); }
    // Two numberings come back. If the chapters before hold 30 pages, all counted, and the third
    // of this chapter's 12 pages is shown, page is 3, pages 12 and book_page 33.
    // go_to_laid_out_page takes the 3, go_to_book_page the 33.
    int laid_out(int* page, int* pages, int* whole, int* book_page, int* counted) const {
        return cre_laid_out(v_, page, pages, whole, book_page, counted);
    }
    int go_to_laid_out_page(int page) const { return cre_go_to_laid_out_page(v_, page); }
    int lay_out_at(const char* position) const { return cre_lay_out_at(v_, position); }
    int go_to_book_page(int page) const { return cre_go_to_book_page(v_, page); }
    // Code 0 does not by itself mean that the page turned: at either end of the book the call
    // succeeds with moved 0.
    int go_to_next_part(bool backward, int* moved) const { return cre_go_to_next_part(v_, backward ? 1 : 0, moved); }
    int position_counted(const char* position, int* counted) const {
        return cre_position_counted(v_, position, counted);
    }
    int laid_out_page_of(const char* position, int* page) const { return cre_laid_out_page_of(v_, position, page); }
    // After open_file_first this forces the rest of the book to be counted, which can take long;
    // laid_out answers without that.
    int page_count(int* out) const { return cre_page_count(v_, out); }
    int current_page(int* out) const { return cre_current_page(v_, out); }
    int go_to_page(int page) const { return cre_go_to_page(v_, page); }
    // Row y starts at byte y * pitch. With w 600 and pitch 608, row 2 starts at 1216, and the last
    // 8 bytes of each row keep what they held before.
    int render_page(unsigned char* buf, std::size_t len, int w, int h, int pitch) const {
        return cre_render_page(v_, buf, len, w, h, pitch);
    }
    int cover_image(unsigned char* buf, std::size_t len, int w, int h, int pitch, int* dw, int* dh) const {
        return cre_cover_image(v_, buf, len, w, h, pitch, dw, dh);
    }
    int page_image_rects(int* ints, int room, int* count) const { return cre_page_image_rects(v_, ints, room, count); }
    int render_phases(RenderPhases* out, bool reset) const { return cre_render_phases(v_, out, reset ? 1 : 0); }
    // The totals belong to the process, so a reset through one view also restarts the figures that
    // other views read.
    int storage_traffic(NodeStorageTraffic* out, bool reset) const {
        return cre_storage_traffic(v_, out, reset ? 1 : 0);
    }
    int finish_cache(int* loaded) const { return cre_finish_cache(v_, loaded); }
    int finish_cache_step(int budget_ms, int* loaded, int* done) const {
        return cre_finish_cache_step(v_, budget_ms, loaded, done);
    }
    int cache_written(int* written) const { return cre_cache_written(v_, written); }

    int position_version(int* out) const { return cre_position_version(v_, out); }
    int get_position(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_get_position(v_, buf, size, needed);
    }
    int go_to_position(const char* pos) const { return cre_go_to_position(v_, pos); }
    int go_to_link(const char* link) const { return cre_go_to_link(v_, link); }
    int position_page(const char* pos, int* page) const { return cre_position_page(v_, pos, page); }
    // The trailing buf, size and needed match text::Fill, so a lambda binding the other arguments
    // can go to out_string. That may run the call twice: a text of 600 bytes needs 601 with its
    // terminator, fails with CRE_ERR_RANGE on the first 512, and is fetched again with 601.
    int position_text(const char* pos, char* buf, std::size_t size, std::size_t* needed) const {
        return cre_position_text(v_, pos, buf, size, needed);
    }
    int end_position(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_end_position(v_, buf, size, needed);
    }
    int text_runs_on(const char* pos, int* runs_on) const { return cre_text_runs_on(v_, pos, runs_on); }
    // The comparison is in order; the return value is the error code and must not be taken for it.
    int compare_positions(const char* a, const char* b, int* order) const {
        return cre_compare_positions(v_, a, b, order);
    }
    int range_text(const char* a, const char* b, char* buf, std::size_t size, std::size_t* needed) const {
        return cre_range_text(v_, a, b, buf, size, needed);
    }
    int keep_parsed_chapters(std::size_t units) const { return cre_keep_parsed_chapters(v_, units); }
    int find(const char* text, const char* from, bool forward, char* buf, std::size_t size, std::size_t* needed) const {
        return cre_find(v_, text, from, forward ? 1 : 0, buf, size, needed);
    }
    // chapter is read as well as written, so one variable, set to -1 at first, must live across
    // the steps. After code 0, a value of 4 means that time ran out and the search goes on at
    // chapter 4, while -1 means that buf holds the answer.
    int find_step(const char* text, const char* from, bool forward, int budget_ms, int* chapter, char* buf,
                  std::size_t size, std::size_t* needed) const {
        return cre_find_step(v_, text, from, forward ? 1 : 0, budget_ms, chapter, buf, size, needed);
    }
    int read_page_characters(int page) const { return cre_read_page_characters(v_, page); }
    int fixed_pages(int* fixed) const { return cre_fixed_pages(v_, fixed); }
    int read_characters_in_render() const { return cre_read_characters_in_render(v_); }
    int select(const char* a, const char* b, int* ints, int room, int* count) const {
        return cre_select(v_, a, b, ints, room, count);
    }
    // The record has NULs between its fields, so it is read with out_fields; out_string would stop
    // at the first NUL and keep the href alone.
    int link_at(int x, int y, char* buf, std::size_t size, std::size_t* needed) const {
        return cre_link_at(v_, x, y, buf, size, needed);
    }
    // Three buffers, for the word's start, its end and its text, each with its own size and needed
    // slot. A text::Fill has room for one, so the caller binds or sizes the other two itself.
    int word_at(int x, int y, char* sb, std::size_t ss, std::size_t* sn, char* eb, std::size_t es, std::size_t* en,
                char* wb, std::size_t ws, std::size_t* wn) const {
        return cre_word_at(v_, x, y, sb, ss, sn, eb, es, en, wb, ws, wn);
    }
    int toc_count(int* out) const { return cre_toc_count(v_, out); }
    int toc_count_step(int budget_ms, int* count, int* whole) const {
        return cre_toc_count_step(v_, budget_ms, count, whole);
    }
    // The title (tb, ts, tn) and the position (pb, ps, pn) are sized separately, so either may be
    // the one that is too short.
    int toc_entry(int index, int* depth, char* tb, std::size_t ts, std::size_t* tn, int* page, char* pb, std::size_t ps,
                  std::size_t* pn) const {
        return cre_toc_entry(v_, index, depth, tb, ts, tn, page, pb, ps, pn);
    }
    int page_list_count(int* out) const { return cre_page_list_count(v_, out); }
    int page_list_entry(int index, char* lb, std::size_t ls, std::size_t* ln, int* page, char* pb, std::size_t ps,
                        std::size_t* pn) const {
        return cre_page_list_entry(v_, index, lb, ls, ln, page, pb, ps, pn);
    }
    int get_title(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_get_title(v_, buf, size, needed);
    }
    int get_author(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_get_author(v_, buf, size, needed);
    }
    int get_language(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_get_language(v_, buf, size, needed);
    }
    int get_hyphenation_reason(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_get_hyphenation_reason(v_, buf, size, needed);
    }
    int get_hyphenation_language(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_get_hyphenation_language(v_, buf, size, needed);
    }
    int get_description(char* buf, std::size_t size, std::size_t* needed) const {
        return cre_get_description(v_, buf, size, needed);
    }

private:
    // Takes over ownership of v. Being private, it keeps outside code from wrapping a pointer that
    // another View already owns.
    explicit View(cre_view* v) : v_(v) {}
    cre_view* v_ = nullptr;
};

// The process-wide last-error text (for failures without a view, such as
// cre_create's own).
std::string global_last_error();

}  // namespace crengine_sys::view
