// The engine's handle tables: APIs, engines and their channels. Handles count
// up from 1 and are never reused. One table per process, shared by every
// thread: the members are used while holding `mutex`, except where a method
// says otherwise.
#pragma once

#include "Channel.h"
#include "VoiceData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

struct Engine
{
    uint32_t id = 0;
    uint32_t api = 0;
    VoiceData voice;
    std::string voiceFolder;
    std::vector<uint32_t> channels;
};

class CHandleTable
{
public:
    static CHandleTable &Instance();

    std::mutex mutex;
    std::map<uint32_t, uint32_t> apis; // API handle -> its engine (0: none)
    std::map<uint32_t, std::shared_ptr<Engine>> engines;
    std::map<uint32_t, std::shared_ptr<Channel>> channels;
    uint32_t NewId() { return m_next++; }

    // The channel of that handle when it belongs to the API; takes the mutex.
    std::shared_ptr<Channel> FindChannel(uint32_t api, uint32_t channel);
    // Removes a channel from the tables and stops its synthesis. The channel's
    // output goes when its last user lets go.
    void CloseChannelLocked(uint32_t id);
    // Removes an engine and closes its channels.
    void ShutdownEngineLocked(uint32_t engineId);

private:
    CHandleTable() = default;
    uint32_t m_next = 1;
};

} // namespace engine
