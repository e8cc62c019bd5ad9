// Thread objects: the entry procedure's results and real runs on new threads.
#include "Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

// Records what each run saw; OnExit reports the finished record.
class CProbeThread : public CThread
{
public:
    explicit CProbeThread(uint32_t result, bool dropObject = false)
        : m_result(result)
        , m_dropObject(dropObject)
    { }

    uint32_t Run(ThreadStartRecord *record) override
    {
        ++runs;
        seenObject = record->object;
        seenStackSize = record->stackSize;
        seenThread = std::this_thread::get_id();
        seenHandle = record->threadHandle;
        if (m_dropObject)
            record->object = nullptr;
        return m_result;
    }

    void OnExit(ThreadStartRecord *record) override
    {
        ++exits;
        exitResult = record->result;
        // Ready only once this thread has ended, so its record is gone by then.
        if (m_armed)
            m_finished.set_value_at_thread_exit();
    }

    std::future<void> ExpectExit()
    {
        m_armed = true;
        return m_finished.get_future();
    }

    std::atomic<int> runs { 0 };
    std::atomic<int> exits { 0 };
    CThread *seenObject = nullptr;
    uint32_t seenStackSize = 99;
    std::thread::id seenThread;
    std::thread::id seenHandle;
    uint32_t exitResult = 0;

private:
    uint32_t m_result;
    bool m_dropObject;
    bool m_armed = false;
    std::promise<void> m_finished;
};

TEST(CThread, EntryProcedureResults)
{
    EXPECT_EQ(CThread::EntryProcedure(nullptr), 0u);

    ThreadStartRecord empty;
    EXPECT_EQ(CThread::EntryProcedure(&empty), 1u);

    CProbeThread probe(7);
    ThreadStartRecord record;
    record.object = &probe;
    EXPECT_EQ(CThread::EntryProcedure(&record), 0u);
    EXPECT_EQ(record.result, 7u);
    EXPECT_EQ(probe.exits, 1);
    EXPECT_EQ(probe.exitResult, 7u);

    // A run that takes its object out of the record gets no OnExit.
    CProbeThread dropping(3, true);
    ThreadStartRecord dropped;
    dropped.object = &dropping;
    EXPECT_EQ(CThread::EntryProcedure(&dropped), 0u);
    EXPECT_EQ(dropped.result, 3u);
    EXPECT_EQ(dropping.runs, 1);
    EXPECT_EQ(dropping.exits, 0);
}

TEST(CThread, StartRunsOnANewThreadWithItsOwnRecord)
{
    CProbeThread probe(42);
    std::future<void> done = probe.ExpectExit();
    ASSERT_TRUE(probe.Start());
    done.wait();
    EXPECT_EQ(probe.runs, 1);
    EXPECT_EQ(probe.seenObject, &probe);
    EXPECT_EQ(probe.seenStackSize, 0u);
    EXPECT_NE(probe.seenThread, std::this_thread::get_id());
    EXPECT_EQ(probe.seenHandle, probe.seenThread);
    EXPECT_EQ(probe.exitResult, 42u);
}

// Counts its runs; ready once the last of Starts runs has ended its thread.
class CCounter : public CThread
{
public:
    static constexpr int Starts = 16;

    uint32_t Run(ThreadStartRecord *) override
    {
        ++runs;
        return 0;
    }
    void OnExit(ThreadStartRecord *) override
    {
        if (++exits == Starts)
            all.set_value_at_thread_exit();
    }

    std::atomic<int> runs { 0 };
    std::atomic<int> exits { 0 };
    std::promise<void> all;
};

TEST(CThread, OneObjectStartedManyTimes)
{
    // Each start has its own record; the records are freed by their threads
    // (the leak sanitizer checks that at exit).
    CCounter counter;
    std::future<void> all = counter.all.get_future();
    for (int i = 0; i < CCounter::Starts; ++i)
        ASSERT_TRUE(counter.Start());
    all.wait();
    EXPECT_EQ(counter.runs, CCounter::Starts);
}

} // namespace
