// Turns at the synthesiser: urgent callers first, a holder that is not urgent
// is asked to give way while one waits, and typed texts that follow each other
// keep the turn from a document during the urgent hold.
#include "TurnScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using engine::CTurnScheduler;

namespace {

// Waits until the scheduler has `count` waiters.
void WaitForWaiters(CTurnScheduler &turns, size_t count)
{
    for (int i = 0; i < 2000 && turns.Waiting() < count; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(turns.Waiting(), count);
}

TEST(TurnSchedulerTest, UrgentCallerIsSeenWaitingAndTryAcquireNeverQueues)
{
    CTurnScheduler turns;
    const std::atomic<bool> never { false };
    ASSERT_TRUE(turns.TryAcquire());
    EXPECT_FALSE(turns.TryAcquire()); // busy
    EXPECT_FALSE(turns.UrgentWaiting());
    std::thread urgent([&] {
        ASSERT_TRUE(turns.Acquire(true, never));
        turns.Release();
    });
    WaitForWaiters(turns, 1);
    EXPECT_TRUE(turns.UrgentWaiting()); // the holder is asked to give way
    turns.Release();
    urgent.join();
    EXPECT_FALSE(turns.UrgentWaiting());
}

TEST(TurnSchedulerTest, AWaiterHearsWhileItWaitsAndGetsTheTurnAfterwards)
{
    CTurnScheduler turns;
    const std::atomic<bool> never { false };
    ASSERT_TRUE(turns.TryAcquire());
    std::atomic<int> ticks { 0 };
    std::atomic<bool> got { false };
    std::thread waiter([&] {
        got = turns.Acquire(
            false, never, [&] { ++ticks; }, 1ms);
        turns.Release();
    });
    for (int i = 0; i < 5000 && ticks < 3; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(ticks.load(), 3);
    EXPECT_FALSE(got.load());
    turns.Release();
    waiter.join();
    EXPECT_TRUE(got.load());
}

TEST(TurnSchedulerTest, TypedTextsInARowAllComeBeforeTheDocumentGoesOn)
{
    CTurnScheduler turns;
    turns.SetUrgentHold(300ms);
    const std::atomic<bool> never { false };
    std::mutex mutex;
    std::vector<std::string> order;
    auto take = [&](const char *who, bool urgent) {
        ASSERT_TRUE(turns.Acquire(urgent, never));
        {
            std::lock_guard lock(mutex);
            order.push_back(who);
        }
        turns.Release();
    };

    ASSERT_TRUE(turns.Acquire(false, never)); // the document's piece
    std::thread document([&] { take("document", false); });
    WaitForWaiters(turns, 1);
    std::thread first([&] { take("first", true); });
    WaitForWaiters(turns, 2);
    turns.Release();
    first.join();
    // The second text arrives after the first has ended, within the hold.
    std::thread second([&] { take("second", true); });
    second.join();
    document.join();
    EXPECT_EQ(order, (std::vector<std::string> { "first", "second", "document" }));
}

} // namespace
