#include "TodayTestSupport.h"

#include "DeviceProcesses.h"
#include "Process.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QColor>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace todaytest {

void InstallStandIn(const CTempDevice &device, const std::string &name)
{
    const fs::path target = device.Host(std::string(kHome) + name);
    fs::create_directories(target.parent_path());
    fs::copy_file(NARREL_TODAY_STANDIN, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all);
}

namespace {

// Reads the whole log afresh on each call. A log that does not exist yet gives an empty list, and
// a name without its number ends the loop.
std::vector<int> NotedStarts(const CTempDevice &device, const std::string &name)
{
    std::vector<int> pids;
    std::ifstream in(device.Root() / "starts.log");
    std::string who;
    int pid = 0;
    while (in >> who >> pid)
        if (who == name)
            pids.push_back(pid);
    return pids;
}

} // namespace

std::vector<int> Starts(const CTempDevice &device, const std::string &name, size_t expected)
{
    using namespace std::chrono;
    // With expected 0 the count cannot end the loop, so the full 300 ms pass and an unwanted start
    // has time to show.
    const auto end = steady_clock::now() + (expected > 0 ? milliseconds(10000) : milliseconds(300));
    std::vector<int> pids = NotedStarts(device, name);
    while ((expected == 0 || pids.size() < expected) && steady_clock::now() < end) {
        std::this_thread::sleep_for(milliseconds(10));
        pids = NotedStarts(device, name);
    }
    if (expected > 0) {
        // A start too many would be noted by now as well.
        std::this_thread::sleep_for(milliseconds(200));
        pids = NotedStarts(device, name);
    }
    return pids;
}

void SaveReadingOn(bool on)
{
    SettingsRecord record {};
    record.ValSpeak = settings::DefaultValSpeak;
    settings::speak::readingOn.Set(record.ValSpeak, on ? 1 : 0);
    record.ValUsedLang = settings::DefaultValUsedLang;
    record.ValWaitStart = settings::DefaultValWaitStart;
    record.FontSize = 8;
    // ASSERT_EQ leaves only this helper when it fails; the calling test runs on.
    ASSERT_EQ(SaveSettings(record), 0);
}

void StopDevicePrograms()
{
    e2e::EndDeviceProcesses();
}

QRgb PixelAt(const QImage &image, int x, int y)
{
    const qreal ratio = image.devicePixelRatio();
    // With a ratio of 2, logical (30, 10) reads image pixel (60, 20).
    return image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

Book BookAt(const QImage &image, double scale)
{
    const QColor c = QColor::fromRgb(PixelAt(image, qRound((22 + 8) * scale), qRound((2 + 8) * scale)));
    if (c.blue() > 150 && c.red() < 80 && c.green() < 120)
        return Book::Blue;
    if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
        return Book::Red;
    return Book::Other;
}

bool IsYellow(QRgb pixel)
{
    const QColor c = QColor::fromRgb(pixel);
    return c.red() > 200 && c.green() > 170 && c.blue() < 80;
}

} // namespace todaytest
