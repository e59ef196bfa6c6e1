/*
 * Saves a variable's old value, changes it and restores it on destruction, so overlapping guards
 * of one variable must end in reverse order.
 */
#include "orvell_testing/env.h"

#include <stdlib.h>

namespace orvell_testing {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value)
    : ScopedEnv(name, value ? value->c_str() : nullptr) {}

ScopedEnv::~ScopedEnv() {
    // A variable that was empty comes back empty, not unset.
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace orvell_testing
