// What every exported function shares: the error texts, the buffer
// protocol, creating and destroying views.
#include <cstdio>
#include <cstring>
#include <new>

#include "cache.h"
#include "shim.h"

namespace crengine_shim {

Engine& engine() {
    static Engine e;
    return e;
}

int record(cre_view* v, int code, const char* fmt, ...) {
    char* dst = v ? v->last_error : engine().err;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(dst, 512, fmt, ap);
    va_end(ap);
    return code;
}

void enter(cre_view* v, bool keep_contents) {
    v->last_error[0] = 0;
    if (!keep_contents) {
        v->contents_items.clear();
        v->contents_items.shrink_to_fit();
        v->contents_valid = false;
    }
}

int put_text(cre_view* v, const std::string& text, char* buf, std::size_t size, std::size_t* needed) {
    // A text leaves here as a C string: a NUL of a damaged book's (a title
    // with one) would end it early for every caller that reads it so.
    if (text.find('\0') != std::string::npos) {
        std::string whole = text;
        std::erase(whole, '\0');
        return put_text(v, whole, buf, size, needed);
    }
    const std::size_t n = text.size() + 1;
    if (needed) *needed = n;
    if (!buf) return record(v, CRE_ERR_ARG, "no output buffer given");
    if (size < n)
        return record(v, CRE_ERR_RANGE, "buffer is %lu bytes, %lu are needed", (unsigned long)size, (unsigned long)n);
    std::memcpy(buf, text.c_str(), n);
    return 0;
}

Document::~Document() {
    if (mu) mu_doc_drop(engine().mu, mu);
    if (retired) mu_doc_drop(engine().mu, retired);
}

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

int cre_engine_version(char* buf, size_t size, size_t* needed) {
    engine().err[0] = 0;
    try {
        return put_text(nullptr, "0.9.13", buf, size, needed);
    } catch (...) {
        return record(nullptr, CRE_ERR_INTERNAL, "cre_engine_version threw");
    }
}

int cre_create(cre_view** out) {
    engine().err[0] = 0;
    if (!out) return record(nullptr, CRE_ERR_ARG, "cre_create needs somewhere to put the view");
    *out = nullptr;
    try {
        if (!font_manager_running() && !font_manager_start())
            return record(nullptr, CRE_ERR_INTERNAL, "the font manager would not start");
        *out = new cre_view;
        engine().views += 1;
        return 0;
    } catch (...) {
        return record(nullptr, CRE_ERR_INTERNAL, "cre_create threw");
    }
}

void cre_destroy(cre_view* v) {
    if (!v) return;
    try {
        v->document.reset();
        delete v;
        Engine& e = engine();
        e.views -= 1;
        if (e.views == 0) {
            hyph_uninit();
            font_manager_stop();
            cache_close();
            e.font_dir.clear();
            e.hyph_dir.clear();
            e.cache_dir.clear();
            e.cache_mb = 0;
            e.gamma = 1.0;  // it belongs to the font manager
        }
    } catch (...) {
        // A fault while tearing down is swallowed: there is no one to tell.
    }
}

int cre_close(cre_view* v) {
    return guarded(v, "cre_close", Needs::View, [&] {
        v->document.reset();
        return 0;
    });
}

const char* cre_last_error(cre_view* v) { return v ? v->last_error : engine().err; }

}  // extern "C"
