// CSharedSettings: the service's one settings record, shared by its threads.
#pragma once

#include "SettingsStore.h"

#include <mutex>

// The settings record shared by the service's threads. Each access holds the
// lock for one whole load, save or change of fields.
class CSharedSettings
{
public:
    template <class F> auto With(F &&f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_record);
    }
    SettingsRecord Copy() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_record;
    }
    int Load()
    {
        return With([](SettingsRecord &r) { return LoadSettings(r); });
    }

private:
    mutable std::mutex m_mutex;
    SettingsRecord m_record;
};
