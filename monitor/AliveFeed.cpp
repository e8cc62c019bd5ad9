// The heartbeat from the registry and from datagrams (see AliveFeed.h).
#include "AliveFeed.h"

int CAliveFeed::Load(CWatchdog::Values &values)
{
    CWatchdog::Values loaded = values;
    const bool read = m_loadRegistry(loaded) == 0;
    const bool registryChanged = read && loaded.valAlive != m_registry;
    if (read)
        m_registry = loaded.valAlive;
    const uint64_t heard = m_heard.load(std::memory_order_relaxed);
    const bool datagram = heard != m_heardSeen;
    m_heardSeen = heard;
    if (registryChanged || datagram)
        ++m_changes;
    values = loaded;
    values.valAlive = m_changes;
    return read || datagram ? 0 : 1;
}
