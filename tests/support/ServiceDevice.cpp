#include "ServiceDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace e2e {

CServiceDevice::CServiceDevice(const std::vector<std::string> &voices, SettingsRecord settings)
{
    EXPECT_EQ(Run(BinDir() / "narrel-provision", {}), 0);
    std::error_code ec;
    for (const char *folder : { "KVPollingIn", "KVPollingOut", "NarrelData" })
        fs::create_directories(Host(folder), ec);
    for (const std::string &voice : voices) {
        fs::create_directories(Host(voice), ec);
        fs::copy_file(SourceDir() / "resources/voices" / (voice + ".vdf"), Host(voice + "/voice.vdf"), ec);
        EXPECT_FALSE(ec) << voice << ": " << ec.message();
    }
    settings::speak::readWithoutAsking.Set(settings.ValSpeak, 1);
    settings.ValUsedLang = 1;
    EXPECT_EQ(SaveSettings(settings), 0);
    const std::u16string root = u"\\Korvex-GMBH\\Quillon\\";
    std::fill(std::begin(settings.StrLangPath), std::end(settings.StrLangPath), u'\0');
    std::copy(root.begin(), root.end(), settings.StrLangPath);
    EXPECT_EQ(SaveDataRoot(settings), 0);
    m_ready = !::testing::Test::HasFailure();
}

CServiceDevice::~CServiceDevice()
{
    // The service goes before its device root does.
    m_service.reset();
}

fs::path CServiceDevice::Host(const std::string &relativeToHome) const
{
    return m_device.Host(std::string(Home) + relativeToHome);
}

bool CServiceDevice::StartService(double periodScale)
{
    setenv("NARREL_PERIOD_SCALE", std::to_string(periodScale).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    RestartService();
    // The start-up notice comes and goes.
    return WaitForWindow("^$|Narrel|Quillon", 20s);
}

void CServiceDevice::RestartService()
{
    m_service.reset();
    m_service = std::make_unique<CProgram>(BinDir() / "Narrel_Service");
}

bool CServiceDevice::ServiceRunning() const
{
    return m_service && m_service->Running();
}

void CServiceDevice::Drop(const std::string &name, const std::string &bytes) const
{
    const fs::path aside = Host(name + ".part");
    std::ofstream(aside, std::ios::binary) << bytes;
    fs::rename(aside, Host("KVPollingIn/" + name));
}

bool CServiceDevice::InInput(const std::string &name) const
{
    return fs::exists(Host("KVPollingIn/" + name));
}

bool CServiceDevice::Archived(const std::string &name) const
{
    return fs::exists(Host("KVPollingOut/" + name));
}

unsigned long CServiceDevice::CancelWindow(std::chrono::milliseconds timeout)
{
    unsigned long cancel = 0;
    return WaitFor([&] { return (cancel = ServiceWindow()) != 0; }, timeout) ? cancel : 0;
}

} // namespace e2e
