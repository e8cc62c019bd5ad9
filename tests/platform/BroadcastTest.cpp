// Broadcast to the listeners of one device root.
#include "Broadcast.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Collects what a listener receives.
struct CInbox
{
    // Add and WaitFor hold this lock. The tests read messages without it, after WaitFor has seen
    // the expected count or after the listener is gone.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<BroadcastMessage> messages;

    void Add(const BroadcastMessage &m)
    {
        std::lock_guard lock(mutex);
        messages.push_back(m);
        changed.notify_all();
    }
    // The count is the total since the inbox was made, not the number of new messages. The
    // predicate is checked before waiting, so a message that came in earlier counts too. Returns
    // false after 10 seconds.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() >= count; });
    }
};

// The iterator throws if the "broadcast" folder is missing, so call this only once the folder
// exists.
size_t SocketCount(const fs::path &root)
{
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(root / "broadcast"))
        n += e.path().extension() == ".sock";
    return n;
}

} // namespace

TEST(Broadcast, ReachesEveryListenerOfTheDeviceRootAndRemovesStaleSockets)
{
    CTempDevice device;
    EXPECT_EQ(Broadcast({ 0x1A, 0xF2, 0 }), 0); // nobody listens yet
    CInbox first, second, elsewhere;
    // Held by pointer so that the test can stop this listener with reset() while b goes on.
    auto a = std::make_unique<CBroadcastListener>([&](const BroadcastMessage &m) { first.Add(m); });
    CBroadcastListener b([&](const BroadcastMessage &m) { second.Add(m); });
    ASSERT_TRUE(a->IsListening());
    ASSERT_TRUE(b.IsListening());
    {
        CTempDevice other;
        CBroadcastListener c([&](const BroadcastMessage &m) { elsewhere.Add(m); });
        ASSERT_TRUE(c.IsListening());
        // c stays bound to the other root; the broadcasts below go to the first one again.
        setenv("NARREL_DEVICE_ROOT", device.Root().c_str(), 1);
        // A socket left behind by a listener that died.
        int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = (device.Root() / "broadcast/listener-999999-0.sock").string();
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Closing a bound Unix socket does not remove its file, so the path stays with no receiver
        // behind it.
        close(stale);
        // The sockets of a and b plus the stale one.
        EXPECT_EQ(SocketCount(device.Root()), 3u);

        // The result counts the listeners reached, so the stale socket adds nothing.
        EXPECT_EQ(Broadcast({ 0x1A, 0xF2, -5 }), 2);
        ASSERT_TRUE(first.WaitFor(1));
        ASSERT_TRUE(second.WaitFor(1));
        EXPECT_EQ(first.messages[0].message, 0x1Au);
        EXPECT_EQ(first.messages[0].wParam, 0xF2u);
        EXPECT_EQ(first.messages[0].lParam, -5);
        EXPECT_EQ(second.messages[0].wParam, 0xF2u);
        EXPECT_EQ(SocketCount(device.Root()), 2u); // the stale one is gone
        // c and other are destroyed at the brace below while the variable names their own root.
        setenv("NARREL_DEVICE_ROOT", other.Root().c_str(), 1);
    }
    // A stopped listener removes its socket and is not reached any more.
    a.reset();
    EXPECT_EQ(SocketCount(device.Root()), 1u);
    EXPECT_EQ(Broadcast({ 0x1A, 1, 2 }), 1);
    // Two in total: the message from the first broadcast is still in the inbox.
    ASSERT_TRUE(second.WaitFor(2));
    EXPECT_EQ(first.messages.size(), 1u);
    EXPECT_TRUE(elsewhere.messages.empty());
}

TEST(Broadcast, WorksUnderADeviceRootLongerThanASocketAddress)
{
    CTempDevice device;
    // The two names alone take 120 bytes, more than the 108 that sun_path holds on Linux.
    const fs::path deep = device.Root() / std::string(60, 'a') / std::string(60, 'b');
    fs::create_directories(deep);
    setenv("NARREL_DEVICE_ROOT", deep.c_str(), 1);
    CInbox inbox;
    {
        CBroadcastListener listener([&](const BroadcastMessage &m) { inbox.Add(m); });
        ASSERT_TRUE(listener.IsListening());
        EXPECT_EQ(Broadcast({ 7, 8, 9 }), 1);
        ASSERT_TRUE(inbox.WaitFor(1));
        EXPECT_EQ(inbox.messages[0].lParam, 9);
    }
    EXPECT_EQ(SocketCount(deep), 0u);
    setenv("NARREL_DEVICE_ROOT", device.Root().c_str(), 1);
}
