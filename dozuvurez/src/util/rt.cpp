#include "dozuvurez/util/rt.h"

#include <random>

namespace dozuvurez::rt {

bool random_bit() {
    thread_local std::minstd_rand gen{std::random_device{}()};
    return (gen() & 1u) != 0;
}

}  // namespace dozuvurez::rt
