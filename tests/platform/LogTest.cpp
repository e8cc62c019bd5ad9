// The device's log: one line per event, escaped, once per key, rotated at its limit,
// never through a link or into a FIFO.
#include "Log.h"

#include "TempDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Read(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(DeviceLog, EachEventIsOneLineWithTimeAndProgram)
{
    CTempDevice device;
    platform::SetLogProgram("service");
    platform::LogEvent("document BERICHT.TXT archived");
    const auto lines = Lines(Read(device.Root() / platform::DeviceLogName));
    ASSERT_EQ(lines.size(), 1u);
    // "YYYY-MM-DD HH:MM:SS service: ..."
    ASSERT_GE(lines[0].size(), 20u);
    EXPECT_EQ(lines[0][4], '-');
    EXPECT_EQ(lines[0][13], ':');
    EXPECT_EQ(lines[0].substr(19), " service: document BERICHT.TXT archived");
    struct stat st;
    ASSERT_EQ(::stat((device.Root() / platform::DeviceLogName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log names documents";
}

TEST(DeviceLog, NamesFromOutsideCannotForgeLines)
{
    struct Case
    {
        std::string text, escaped;
    } cases[] = {
        { "nl\nabc.txt - read", "nl\\x0Aabc.txt - read" },
        { "cr\r\x1b[2J", "cr\\x0D\\x1B[2J" },
        { "M\xfcller.txt", "M\\xFCller.txt" }, // Latin-1, not UTF-8
        { "Müller.txt", "Müller.txt" }, // UTF-8 stays readable
        { "back\\slash", "back\\x5Cslash" }, // an escape cannot be faked
        { "cut\xe2\x82", "cut\\xE2\\x82" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::EscapeForLog(c.text), c.escaped) << c.text;

    CTempDevice device;
    platform::LogEvent("skipped: nl\nabc.txt");
    EXPECT_EQ(Lines(Read(device.Root() / platform::DeviceLogName)).size(), 1u);
}

TEST(DeviceLog, OnceKeysLogACauseOnceUntilForgotten)
{
    CTempDevice device;
    EXPECT_TRUE(platform::LogEventOnce("archive-full:A.TXT", "cannot archive A.TXT: disk full"));
    EXPECT_FALSE(platform::LogEventOnce("archive-full:A.TXT", "cannot archive A.TXT: disk full"));
    EXPECT_TRUE(platform::LogEventOnce("archive-full:B.TXT", "cannot archive B.TXT: disk full"));
    platform::ForgetLogEvent("archive-full:A.TXT");
    EXPECT_TRUE(platform::LogEventOnce("archive-full:A.TXT", "cannot archive A.TXT: disk full"));
    EXPECT_EQ(Lines(Read(device.Root() / platform::DeviceLogName)).size(), 3u);
}

TEST(DeviceLog, PastItsLimitTheLinesMoveToTheOldFileAndNoneIsLost)
{
    CTempDevice device;
    const std::string filler(200, 'x');
    // Several threads at once, as the service's threads write.
    const int threads = 4, perThread = 2000; // 8000 lines of ~230 bytes: past 1 MB once
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                platform::LogEvent(std::string("w").append(std::to_string(t)) + " " + std::to_string(i) + " " + filler);
        });
    for (auto &w : writers)
        w.join();
    const std::string current = Read(device.Root() / platform::DeviceLogName);
    const std::string old = Read(device.Root() / "today.log.1");
    EXPECT_LE(current.size(), static_cast<size_t>(platform::DeviceLogLimit));
    EXPECT_LE(old.size(), static_cast<size_t>(platform::DeviceLogLimit));
    EXPECT_FALSE(old.empty());
    // Only the newest lines are kept, each whole: the last of every writer is in the current log.
    for (const std::string &line : Lines(current + old))
        ASSERT_NE(line.find(filler), std::string::npos) << "a torn line: " << line;
    for (int t = 0; t < threads; ++t)
        EXPECT_NE((old + current)
                      .find(std::string("w").append(std::to_string(t)) + " " + std::to_string(perThread - 1) + " "),
            std::string::npos);
}

TEST(DeviceLog, NeverWritesThroughALinkOrBlocksOnAFifo)
{
    CTempDevice device;
    const std::filesystem::path outside = device.Root().parent_path() / ("outside-" + std::to_string(::getpid()));
    std::ofstream(outside) << "untouched";
    std::filesystem::create_symlink(outside, device.Root() / platform::DeviceLogName);
    platform::LogEvent("through a link");
    EXPECT_EQ(Read(outside), "untouched");
    // The link gave way to the log itself.
    EXPECT_FALSE(std::filesystem::is_symlink(device.Root() / platform::DeviceLogName));
    EXPECT_EQ(Lines(Read(device.Root() / platform::DeviceLogName)).size(), 1u);
    std::filesystem::remove(device.Root() / platform::DeviceLogName);
    std::filesystem::remove(outside);

    // With a reader at the other end a FIFO would take the line; nothing goes in,
    // and without a reader the call returns at once instead of waiting for one.
    const auto fifo = device.Root() / platform::DeviceLogName;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    platform::LogEvent("into a FIFO without a reader");
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    platform::LogEvent("into a FIFO with a reader");
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "a line went into the FIFO";
    ::close(reader);
}

} // namespace
