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

// Every test program's guard of the environment (environ_guard.cpp) fails
// the running test when a variable is added while another thread runs.
// While one of these lives, this thread's additions pass: only for a place
// whose other threads are known to read no environment then, said where it
// is made.
class GrowthAccepted {
public:
    GrowthAccepted();
    ~GrowthAccepted();
    GrowthAccepted(const GrowthAccepted&) = delete;
    GrowthAccepted& operator=(const GrowthAccepted&) = delete;
};

}  // namespace orvell_testing
