// An environment variable set for one scope.
#pragma once

#include <optional>
#include <string>

namespace orvell_testing {

// Sets the variable (or, with nullptr or nullopt, unsets it) for the life of
// the object, then puts back what was there before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace orvell_testing
