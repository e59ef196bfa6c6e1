// A value a test cannot go on without.
//
//     Engine e = orvell_testing::must(Engine::start(std::move(pipe)), "the engine starts");
//
// When the result holds no value the test fails there, saying what was
// wanted and the result's error, and ends: the runner reports the
// exception this throws as the test's failure. Without it a helper that
// checked with EXPECT_* would go on to read a value that is not there and
// crash the whole test program, hiding why. (In a function that returns
// nothing, ASSERT_* does the same; this is for helpers that return the
// value and for constructors.)
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvell_testing {

// What a result's error says, whichever of the tree's error values it holds.
template <class R>
std::string why_empty(const R& result) {
    if constexpr (requires { result.error().text(); })
        return std::string(result.error().text());
    else if constexpr (requires { result.error().message; })
        return std::string(result.error().message);
    else if constexpr (requires { std::string(result.error()); })
        return std::string(result.error());
    else
        return "none";
}

template <class R>
std::remove_cvref_t<decltype(*std::declval<R&>())> must(R&& result, std::string_view what) {
    if (!result) {
        const std::string why = std::string(what) + ": " + why_empty(result);
        ADD_FAILURE() << why;
        throw std::runtime_error(why);
    }
    return std::move(*result);
}

}  // namespace orvell_testing
