/*
 * Owns one C view handle, destroyed by the destructor or when another view is moved in.
 */
#include "crengine_sys/view.h"

#include "orvell_platform/text.h"

namespace crengine_sys::view {

using crengine::error::Error;

crengine::error::Result<View> View::create() {
    cre_view* v = nullptr;
    int code = cre_create(&v);
    if (code != 0) return std::unexpected(Error::from_code(code, "cre_create", global_last_error()));
    // Success without a handle counts as failure, so a View from create holds a real one.
    if (!v) return std::unexpected(Error::from_code(-7, "cre_create", global_last_error()));
    return View(v);
}

View::~View() {
    if (v_) cre_destroy(v_);
}

View& View::operator=(View&& other) noexcept {
    // Without this test, self-assignment would destroy the handle and then lose it.
    if (this != &other) {
        if (v_) cre_destroy(v_);
        v_ = other.v_;
        other.v_ = nullptr;
    }
    return *this;
}

int View::close() const { return cre_close(v_); }

std::string View::last_error() const { return orvell_platform::text::lossy_utf8(cre_last_error(v_)); }

std::string global_last_error() { return orvell_platform::text::lossy_utf8(cre_last_error(nullptr)); }

}  // namespace crengine_sys::view
