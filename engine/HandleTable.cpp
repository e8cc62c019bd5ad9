// The engine's handle tables; see HandleTable.h.
#include "HandleTable.h"

namespace engine {

CHandleTable &CHandleTable::Instance()
{
    static CHandleTable table;
    return table;
}

std::shared_ptr<Channel> CHandleTable::FindChannel(uint32_t api, uint32_t channel)
{
    std::lock_guard lock(mutex);
    auto it = channels.find(channel);
    if (it == channels.end() || it->second->api != api)
        return nullptr;
    return it->second;
}

void CHandleTable::CloseChannelLocked(uint32_t id)
{
    auto it = channels.find(id);
    if (it == channels.end())
        return;
    it->second->aborted = true;
    it->second->control.Wake(); // a paused synthesis ends
    if (auto engine = engines.find(it->second->engine); engine != engines.end())
        std::erase(engine->second->channels, id);
    channels.erase(it);
}

void CHandleTable::ShutdownEngineLocked(uint32_t engineId)
{
    auto it = engines.find(engineId);
    if (it == engines.end())
        return;
    const std::vector<uint32_t> engineChannels = it->second->channels;
    for (uint32_t c : engineChannels)
        CloseChannelLocked(c);
    engines.erase(engineId);
}

} // namespace engine
