// Blocking work (file reads and writes, fsync) off the run time's threads,
// on a small pool of its own, so a slow card never stalls the network.
#pragma once

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>

#include <type_traits>

#include "dozuvurez/util/rt.h"

namespace dozuvurez::rt {

asio::thread_pool& blocking_pool();

namespace detail {
// The job is a parameter, so it lives in this coroutine's own frame.
template <class F>
Task<std::invoke_result_t<F>> run_job(F f) {
    co_return f();
}
}  // namespace detail

// Runs f on the blocking pool; the caller resumes on its own executor.
// Pass a named job (std::move(job)): this compiler mishandles temporaries
// with captures inside a co_await.
//
// A job cannot be stopped once it runs, so a cancel of the caller (an
// abort, a lost `||` race) is not handed on to the pool: the caller waits
// for the job and ends at its own next wait. Handed on, the cancel could
// land between the job's end and the hop back, and Asio then throws
// operation_aborted out of a pool thread, which ends the process.
template <class F>
Task<std::invoke_result_t<F>> blocking(F f) {
    auto job = detail::run_job(std::move(f));
    co_return co_await asio::co_spawn(blocking_pool().get_executor(), std::move(job),
                                      asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
}

}  // namespace dozuvurez::rt
