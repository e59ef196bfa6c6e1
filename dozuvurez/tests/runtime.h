// A run time for tests: an io_context on two threads (as the app runs it),
// and block_on, which runs one task to its end with a time limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "dozuvurez/util/blocking.h"
#include "dozuvurez/util/rt.h"

namespace dozuvurez::test {

class Runtime {
public:
    explicit Runtime(int threads = 2) : guard_(ctx_.get_executor()) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { ctx_.run(); });
    }
    ~Runtime() {
        guard_.reset();
        ctx_.stop();
        for (auto& t : threads_) t.join();
        // A blocking job still on the pool hands its result back to this
        // context when it ends: the context goes only once they all let go.
        EXPECT_TRUE(rt::blocking_let_go(std::chrono::minutes(2))) << "a blocking job never came back";
    }
    rt::Executor executor() { return ctx_.get_executor(); }

    // Runs the task; its result, or a test failure (and a default value) when
    // it threw or did not end within the limit. The default limit only ends
    // a task that hangs: on a busy machine, under the sanitizers, a TLS
    // exchange with a peer can take many seconds.
    template <class T>
    T block_on(rt::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        std::promise<T> done;
        auto fut = done.get_future();
        rt::asio::co_spawn(rt::asio::make_strand(ctx_), std::move(task), [&done](std::exception_ptr e, auto... v) {
            if (e)
                done.set_exception(e);
            else
                done.set_value(std::move(v)...);
        });
        if (fut.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "the task did not end within " << limit.count() << " ms";
            ctx_.stop();
            std::abort();
        }
        return fut.get();
    }

private:
    rt::asio::io_context ctx_;
    rt::asio::executor_work_guard<rt::asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
};

}  // namespace dozuvurez::test
