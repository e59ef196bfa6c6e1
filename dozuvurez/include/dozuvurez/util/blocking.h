// Blocking work (file reads and writes, fsync) off the run time's threads,
// on a small pool of its own, so a slow card never stalls the network.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <type_traits>

#include "dozuvurez/util/rt.h"

namespace dozuvurez::rt {

asio::thread_pool& blocking_pool();

// Runs f on the blocking pool; the caller resumes on its own executor.
template <class F>
Task<std::invoke_result_t<F>> blocking(F f) {
    using R = std::invoke_result_t<F>;
    co_return co_await asio::co_spawn(
        blocking_pool().get_executor(), [f = std::move(f)]() mutable -> Task<R> { co_return f(); },
        asio::use_awaitable);
}

}  // namespace dozuvurez::rt
