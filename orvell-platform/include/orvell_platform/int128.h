// 128-bit whole numbers, for the values kept in 128 bits (a book's relayout
// time, the statistics' day arithmetic, products that must not wrap).
//
// A 64-bit build machine's compiler has them built in. The devices' 32-bit
// ARM compiler has no __int128; there Boost's fixed-width integers of the
// same width stand in: the same operators, std::numeric_limits and explicit
// conversions to the built-in types, wrapping modulo 2^128 when unsigned.
// The signed one keeps a sign and a 128-bit magnitude, so it holds every
// value the built-in one does.
#pragma once

#if defined(__SIZEOF_INT128__)

namespace orvell_platform {
using u128 = unsigned __int128;
using i128 = __int128;
}  // namespace orvell_platform

#else

#include <boost/multiprecision/cpp_int.hpp>

namespace orvell_platform {
using u128 = boost::multiprecision::uint128_t;
using i128 = boost::multiprecision::int128_t;
}  // namespace orvell_platform

#endif
