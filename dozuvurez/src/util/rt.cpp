#include "dozuvurez/util/rt.h"

#include <random>

namespace dozuvurez::rt {

bool random_bit() {
    thread_local std::minstd_rand gen{std::random_device{}()};
    return (gen() & 1u) != 0;
}

}  // namespace dozuvurez::rt

#include "dozuvurez/util/blocking.h"

namespace dozuvurez::rt {

asio::thread_pool& blocking_pool() {
    // Lives for the whole process: tasks still reading at exit must not find
    // it gone.
    static auto* pool = new asio::thread_pool(2);
    return *pool;
}

}  // namespace dozuvurez::rt
