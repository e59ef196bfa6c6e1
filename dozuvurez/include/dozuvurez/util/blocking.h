// Blocking work (file reads and writes, fsync) off the run time's threads,
// on a small pool of its own, so a slow card never stalls the network.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "dozuvurez/util/rt.h"

namespace dozuvurez::rt {

asio::thread_pool& blocking_pool();

// Waits until every job handed to the pool has let go of its caller's
// executor, or the guard passes; whether they all have. The owner of a
// context calls it after the context stopped and before it is destroyed: a
// stopped context no longer waits for its jobs, and a job that ended after
// the context went would hand its result to freed memory. A job stuck past
// the guard (a card that stopped answering) means the context must be left
// alive.
bool blocking_let_go(std::chrono::steady_clock::duration guard);

namespace detail {

// Jobs out on the pool that may still touch their caller's executor.
void job_out() noexcept;
void job_back() noexcept;

template <class R>
struct Outcome {
    std::exception_ptr error;
    std::optional<R> value;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
    std::optional<bool> value;
};

template <class F>
using JobValue = std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, bool, std::invoke_result_t<F>>;

struct StartJob {
    template <class Handler, class F>
    void operator()(Handler handler, F f) const {
        using Value = JobValue<F>;
        struct Job {
            Handler handler;
            F f;
            // Holds the caller's context open for the result's way back.
            Executor work;
        };
        auto job = std::make_unique<Job>(Job{std::move(handler), std::move(f), Executor()});
        job->work =
            asio::prefer(asio::get_associated_executor(job->handler), asio::execution::outstanding_work.tracked);
        job_out();
        asio::post(blocking_pool(), [job = std::move(job)]() mutable {
            {
                auto mine = std::move(job);
                std::exception_ptr error;
                std::optional<Value> value;
                try {
                    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                        mine->f();
                        value.emplace(true);
                    } else {
                        value.emplace(mine->f());
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                asio::post(mine->work, [handler = std::move(mine->handler), error, value = std::move(value)]() mutable {
                    std::move(handler)(error, std::move(value));
                });
                // Everything that names the caller's context goes here,
                // before the job counts as back.
            }
            job_back();
        });
    }
};

}  // namespace detail

// Runs f on the blocking pool; the caller resumes on its own executor.
// Pass a named job (std::move(job)): this compiler mishandles temporaries
// with captures inside a co_await.
//
// A job cannot be stopped once it runs, so a cancel of the caller (an
// abort, a lost `||` race) is not handed on to the pool: the caller waits
// for the job and ends at its own next wait.
template <class F>
Task<std::invoke_result_t<F>> blocking(F f) {
    using Value = detail::JobValue<F>;
    auto got =
        co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, std::optional<Value>)>(
            detail::StartJob{}, asio::use_awaitable, std::move(f));
    if constexpr (!std::is_void_v<std::invoke_result_t<F>>) co_return std::move(*got);
}

}  // namespace dozuvurez::rt
