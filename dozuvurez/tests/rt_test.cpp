#include "dozuvurez/util/rt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <boost/asio/detached.hpp>

#include "dozuvurez/util/blocking.h"
#include "orvell_testing/wait.h"
#include "runtime.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
using rt::Task;
using rt::operator||;

TEST(Runtime, ChannelKeepsQueuedValuesAfterTheLastSenderGoes) {
    test::Runtime run;
    auto got = run.block_on([]() -> Task<std::vector<int>> {
        auto [tx, rx] = rt::channel<int>(4);
        {
            auto tx2 = tx;
            EXPECT_EQ(tx2.try_send(1), rt::TrySend::Sent);
            EXPECT_EQ(tx.try_send(2), rt::TrySend::Sent);
            rt::Sender<int> gone = std::move(tx);
        }
        std::vector<int> out;
        while (auto v = co_await rx.recv()) out.push_back(*v);
        co_return out;
    }());
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

TEST(Runtime, FullChannelHoldsTheSenderUntilThereIsRoomOrNoReceiver) {
    test::Runtime run;
    run.block_on([](rt::Executor ex) -> Task<void> {
        auto [tx, rx] = rt::channel<int>(1);
        EXPECT_EQ(tx.try_send(1), rt::TrySend::Sent);
        EXPECT_EQ(tx.try_send(2), rt::TrySend::Full);
        std::atomic<int> sent_result{-1};
        auto h = rt::spawn(ex, [](rt::Sender<int> tx, std::atomic<int>& r) -> Task<void> {
            r = (co_await tx.send(3)) ? 1 : 0;
        }(tx, sent_result));
        co_await rt::sleep(30ms);
        EXPECT_EQ(sent_result.load(), -1) << "the send waits while the channel is full";
        EXPECT_EQ(*co_await rx.recv(), 1);
        co_await h.join();
        EXPECT_EQ(sent_result.load(), 1);
        EXPECT_EQ(*co_await rx.recv(), 3);

        // A sender waiting on a full channel learns that the receiver went.
        EXPECT_EQ(tx.try_send(4), rt::TrySend::Sent);
        sent_result = -1;
        auto h2 = rt::spawn(ex, [](rt::Sender<int> tx, std::atomic<int>& r) -> Task<void> {
            r = (co_await tx.send(5)) ? 1 : 0;
        }(tx, sent_result));
        co_await rt::sleep(20ms);
        { auto drop = std::move(rx); }
        co_await h2.join();
        EXPECT_EQ(sent_result.load(), 0);
        EXPECT_EQ(tx.try_send(6), rt::TrySend::Closed);
    }(run.executor()));
}

TEST(Runtime, OneshotValueDropAndClosedWait) {
    test::Runtime run;
    run.block_on([](rt::Executor ex) -> Task<void> {
        {
            auto [tx, rx] = rt::oneshot<std::string>();
            EXPECT_TRUE(tx.send("yes"));
            EXPECT_EQ(co_await rx.recv(), std::optional<std::string>("yes"));
        }
        {
            auto [tx, rx] = rt::oneshot<int>();
            rt::spawn(ex, [](rt::OneshotSender<int> tx) -> Task<void> {
                co_await rt::sleep(10ms);
                (void)tx;  // dropped unanswered
            }(std::move(tx)));
            EXPECT_EQ(co_await rx.recv(), std::nullopt);
        }
        {
            auto [tx, rx] = rt::oneshot<int>();
            rt::spawn(ex, [](rt::OneshotReceiver<int> rx) -> Task<void> {
                co_await rt::sleep(10ms);
                (void)rx;
            }(std::move(rx)));
            co_await tx.closed();
            EXPECT_TRUE(tx.is_closed());
            EXPECT_FALSE(tx.send(1));
        }
    }(run.executor()));
}

TEST(Runtime, RacingAWaitCancelsTheLoser) {
    test::Runtime run;
    run.block_on([](rt::Executor ex) -> Task<void> {
        rt::CancellationToken token;
        auto [tx, rx] = rt::channel<int>(1);
        auto start = std::chrono::steady_clock::now();
        rt::spawn(ex, [](rt::CancellationToken t) -> Task<void> {
            co_await rt::sleep(20ms);
            t.cancel();
        }(token));
        auto which = co_await (rx.recv() || token.cancelled());
        EXPECT_EQ(which.index(), 1u);
        // A guard only: the receive alone would wait for good.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        // The cancelled receive took nothing: a value sent now is still there.
        EXPECT_EQ(tx.try_send(7), rt::TrySend::Sent);
        EXPECT_EQ(*co_await rx.recv(), 7);
        EXPECT_TRUE(token.is_cancelled());
        co_await token.cancelled();  // returns at once now
    }(run.executor()));
}

TEST(Runtime, AbortEndsATaskAndTrackerWaitsForTokens) {
    test::Runtime run;
    run.block_on([](rt::Executor ex) -> Task<void> {
        auto tracker = std::make_shared<rt::TaskTracker>();
        std::atomic<int> ended{0};
        std::vector<rt::JoinHandle> hs;
        for (int i = 0; i < 3; ++i) {
            hs.push_back(rt::spawn(ex, [](rt::TaskTracker::Token, std::atomic<int>& e) -> Task<void> {
                struct Mark {
                    std::atomic<int>& e;
                    ~Mark() { ++e; }
                } m{e};
                co_await rt::forever();
            }(rt::TaskTracker::token(tracker), ended)));
        }
        co_await rt::sleep(10ms);
        EXPECT_EQ(tracker->count(), 3u);
        tracker->close();
        for (auto& h : hs) h.abort();
        co_await tracker->wait();
        EXPECT_EQ(ended.load(), 3);
        // A task's token goes with its frame, before its handle hears of the
        // end: the handles are finished once joined.
        for (auto& h : hs) {
            co_await h.join();
            EXPECT_TRUE(h.is_finished());
        }
    }(run.executor()));
}

TEST(Runtime, AsyncMutexSerialisesHolders) {
    test::Runtime run(4);
    run.block_on([](rt::Executor ex) -> Task<void> {
        auto locked = std::make_shared<rt::AsyncLocked<int>>(0);
        std::vector<rt::JoinHandle> hs;
        for (int i = 0; i < 8; ++i) {
            hs.push_back(rt::spawn(ex, [](std::shared_ptr<rt::AsyncLocked<int>> l) -> Task<void> {
                for (int k = 0; k < 50; ++k) {
                    auto v = co_await l->lock();
                    int before = *v;
                    co_await rt::sleep(std::chrono::microseconds(10));
                    *v = before + 1;
                }
            }(locked)));
        }
        for (auto& h : hs) co_await h.join();
        EXPECT_EQ(*co_await locked->lock(), 400);
    }(run.executor()));
}

TEST(Runtime, ReadableTakesNothingWhenItWinsOrLoses) {
    test::Runtime run;
    auto got = run.block_on([]() -> Task<std::vector<int>> {
        auto [tx, rx] = rt::channel<int>(4);
        auto [other_tx, other_rx] = rt::channel<int>(4);
        EXPECT_EQ(tx.try_send(1), rt::TrySend::Sent);
        EXPECT_EQ(other_tx.try_send(2), rt::TrySend::Sent);
        // Both are ready: whichever wins, neither value is lost.
        (void)co_await (rx.readable() || other_rx.readable());
        std::vector<int> out;
        if (auto v = rx.try_recv()) out.push_back(*v);
        if (auto v = other_rx.try_recv()) out.push_back(*v);
        // An ended channel is readable at once, with nothing in it.
        { auto gone = std::move(tx); }
        co_await rx.readable();
        EXPECT_TRUE(rx.finished());
        co_return out;
    }());
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

// A job out on the blocking pool when its caller's context stops (a stop
// while a file is being written) still hands its result back to that context
// when it ends: the owner destroys the context only once blocking_let_go said
// every job let go of it. Destroyed earlier, AddressSanitizer sees the job's
// way back write into the freed context.
TEST(Runtime, AStoppedContextOutlivesTheBlockingJobsItSentOut) {
    auto ctx = std::make_unique<rt::asio::io_context>();
    std::promise<void> go_on;
    std::shared_future<void> may_end = go_on.get_future().share();
    std::atomic<bool> running{false};
    std::atomic<bool> resumed{false};
    rt::asio::co_spawn(
        *ctx,
        [](std::atomic<bool>& running, std::atomic<bool>& resumed, std::shared_future<void> may_end) -> Task<void> {
            auto job = [&running, may_end] {
                running = true;
                may_end.wait();
                return 7;
            };
            const int got = co_await rt::blocking(std::move(job));
            resumed = got == 7;
        }(running, resumed, may_end),
        rt::asio::detached);
    std::thread runner([&] { ctx->run(); });
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] { return running.load(); }));
    ctx->stop();
    runner.join();
    // Out, and so holding the context.
    EXPECT_FALSE(rt::blocking_let_go(0s));
    go_on.set_value();
    ASSERT_TRUE(rt::blocking_let_go(orvell_testing::kGuard));
    ctx.reset();
    // The stopped context never resumed its task; it was dropped with it.
    EXPECT_FALSE(resumed.load());
}

TEST(Runtime, ABlockingJobsValueOrFailureComesBackToItsCaller) {
    test::Runtime run;
    EXPECT_EQ(run.block_on([]() -> Task<std::string> {
        auto job = [] { return std::string("read"); };
        co_return co_await rt::blocking(std::move(job));
    }()),
              "read");
    EXPECT_EQ(run.block_on([]() -> Task<std::string> {
        auto job = [] { throw std::runtime_error("the card went"); };
        try {
            co_await rt::blocking(std::move(job));
        } catch (const std::runtime_error& e) {
            co_return e.what();
        }
        co_return "no failure";
    }()),
              "the card went");
}
