// How much of a book the engine keeps in memory: the parsed chapters of
// a view, and MuPDF's store of laid-out chapters.
#include "loaders.h"
#include "mu.h"
#include "shim.h"

using namespace crengine_shim;

extern "C" {

int cre_keep_parsed_chapters(cre_view* v, size_t units) {
    if (!v) return record(nullptr, CRE_ERR_ARG, "no view");
    enter(v);
    try {
        if (!v->document) return record(v, CRE_ERR_STATE, "no document is open");
        nav_of(*v->document).keep_units(units);
        return 0;
    } catch (...) {
        return record(v, CRE_ERR_INTERNAL, "cre_keep_parsed_chapters threw");
    }
}

void cre_set_layout_store_limit(size_t bytes) { mu_set_store_limit(bytes); }

void cre_set_books_folder(const char* folder) { crengine_shim::set_books_folder(folder ? folder : ""); }

void cre_set_count_give_up(int (*give_up)(void)) { crengine_shim::engine().count_give_up = give_up; }

}  // extern "C"
