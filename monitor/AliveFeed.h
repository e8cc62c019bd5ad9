// CAliveFeed: the service's heartbeat as the watch logic loads it, from two
// sources. The service saves ValAlive in the registry and broadcasts the same
// beat as a datagram (platform::HeartbeatMessage); a full disk stops the
// first, never the second. The feed stands behind CWatchdog's loadAlive port:
// the value it gives changes whenever either source changed since the last
// load, so a service heard only by datagram is a living one.
#pragma once

#include "Watchdog.h"

#include <atomic>
#include <cstdint>
#include <functional>

class CAliveFeed
{
public:
    // Loads ValAlive from the registry: 0 on success, 1 on failure.
    using RegistryLoad = std::function<int(CWatchdog::Values &)>;
    explicit CAliveFeed(RegistryLoad loadRegistry)
        : m_loadRegistry(std::move(loadRegistry))
    { }

    // A heartbeat datagram of the service arrived; any thread.
    void Heard() { m_heard.fetch_add(1, std::memory_order_relaxed); }

    // The loadAlive port. valAlive counts the changes seen: it changes when
    // ValAlive or a datagram is new since the last load, and stays otherwise
    // (also when the registry cannot be read). 0 when either source answered.
    int Load(CWatchdog::Values &values);

private:
    RegistryLoad m_loadRegistry;
    std::atomic<uint64_t> m_heard { 0 };
    uint64_t m_heardSeen = 0;
    uint32_t m_registry = 0; // ValAlive as last loaded
    uint32_t m_changes = 0;
};
