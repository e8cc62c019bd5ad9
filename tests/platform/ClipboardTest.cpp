// The clipboard channel: put replaces, look keeps, take empties, joined puts,
// a foreign file, and texts handed over between processes at once.
//
// Started as "platform_clipboard_test --writer N", the program is one of the
// concurrent writers instead.
#include "Clipboard.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace platform;
namespace fs = std::filesystem;

extern char **environ;

namespace {

// Set by main. The concurrent test starts this same program again as its writers.
std::string g_self;
constexpr int TextsPerWriter = 150;

// Adds the terminating zero to the block, as a C string has it: "first" gives 6 bytes.
std::string Block(const char *text)
{
    return std::string(text, std::strlen(text) + 1);
}

class ClipboardTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so no clipboard content passes from one test
    // to the next.
    CTempDevice device;
};

} // namespace

TEST_F(ClipboardTest, PutReplacesLookKeepsTakeEmpties)
{
    std::optional<std::string> block;
    ASSERT_TRUE(ClipboardLook(block)); // nothing was ever put
    EXPECT_FALSE(block);
    ASSERT_TRUE(ClipboardTake(block));
    EXPECT_FALSE(block);
    EXPECT_FALSE(fs::exists(device.Root() / "clipboard.db")); // reading does not create it

    ASSERT_TRUE(ClipboardPut(Block("first")));
    ASSERT_TRUE(ClipboardPut(Block("second \xE4")));
    struct stat st;
    ASSERT_EQ(stat((device.Root() / "clipboard.db").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(ClipboardLook(block));
    EXPECT_EQ(block, Block("second \xE4"));
    ASSERT_TRUE(ClipboardLook(block));
    EXPECT_EQ(block, Block("second \xE4"));
    ASSERT_TRUE(ClipboardTake(block));
    EXPECT_EQ(block, Block("second \xE4"));
    ASSERT_TRUE(ClipboardLook(block));
    // After a take the channel holds one zero byte. That differs from the state before the first
    // put, where look and take succeed but return no block.
    EXPECT_EQ(block, std::string(1, '\0')); // the empty text
    // A block keeps its exact bytes, zero bytes included.
    const std::string padded("abc\0\0\0", 6);
    ASSERT_TRUE(ClipboardPut(padded));
    ASSERT_TRUE(ClipboardLook(block));
    EXPECT_EQ(block, padded);
    // A block of zero length is a third state, kept apart from the one-byte empty text.
    ASSERT_TRUE(ClipboardPut(""));
    ASSERT_TRUE(ClipboardLook(block));
    EXPECT_EQ(block, std::string());
}

TEST_F(ClipboardTest, PutJoinedAppendsToAPendingText)
{
    std::optional<std::string> block;
    // PutJoined takes its texts without a terminator and stores the result with one.
    ASSERT_TRUE(ClipboardPutJoined("one", " "));
    ASSERT_TRUE(ClipboardLook(block));
    EXPECT_EQ(block, Block("one"));
    ASSERT_TRUE(ClipboardPutJoined("two", " "));
    ASSERT_TRUE(ClipboardLook(block));
    // The old terminator must not stay in the middle: "one", the separator, "two" and one zero
    // make 8 bytes.
    EXPECT_EQ(block, Block("one two"));
    ASSERT_TRUE(ClipboardTake(block));
    // The take leaves the one-byte empty text behind. Joining to that would give " three".
    ASSERT_TRUE(ClipboardPutJoined("three", " "));
    ASSERT_TRUE(ClipboardLook(block));
    EXPECT_EQ(block, Block("three")); // the empty text is not joined
}

TEST_F(ClipboardTest, ForeignFileFailsAndStaysUntouched)
{
    device.WriteHostFile("clipboard.db", "not a database");
    std::optional<std::string> block;
    EXPECT_FALSE(ClipboardPut(Block("x")));
    EXPECT_FALSE(ClipboardLook(block));
    EXPECT_FALSE(ClipboardTake(block));
    EXPECT_FALSE(ClipboardPutJoined("x", " "));
    EXPECT_EQ(device.ReadHostFile("clipboard.db"), "not a database");
}

static int RunWriter(int writer)
{
    int failures = 0;
    for (int i = 0; i < TextsPerWriter; ++i) {
        // Appended, not "w" + std::string: GCC 12 warns falsely (-Wrestrict) on that form.
        std::string text = "w";
        text += std::to_string(writer);
        text += '-';
        text += std::to_string(i);
        if (!ClipboardPutJoined(text, " "))
            ++failures;
    }
    return failures;
}

TEST_F(ClipboardTest, TextsHandedOverAtOnceAreNeitherLostNorTakenTwice)
{
    constexpr int Writers = 3;
    std::vector<pid_t> pids;
    for (int w = 0; w < Writers; ++w) {
        std::string number = std::to_string(w);
        char arg0[] = "platform_clipboard_test";
        char arg1[] = "--writer";
        char *argv[] = { arg0, arg1, number.data(), nullptr };
        pid_t pid = 0;
        // Passing environ gives the child NARREL_DEVICE_ROOT, so the writers use the clipboard of
        // this test's device root.
        ASSERT_EQ(posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, argv, environ), 0);
        pids.push_back(pid);
    }
    std::atomic<bool> writing { true };
    std::atomic<int> failedTakes { 0 };
    // One list per reader, so the threads need no lock. The main thread reads the lists after both
    // have been joined.
    std::vector<std::string> taken[2];
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&, r] {
            // Takes without a pause while the writers run. A block may hold several joined words
            // or be the empty text.
            while (writing) {
                std::optional<std::string> block;
                if (!ClipboardTake(block))
                    ++failedTakes;
                else if (block)
                    taken[r].push_back(block->c_str());
            }
        });
    // The writers must end before the flag is cleared, so that puts and takes overlap for the
    // whole run.
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    writing = false;
    for (std::thread &t : readers)
        t.join();
    // A writer may have put a text after the last take of both readers; this picks it up.
    std::optional<std::string> rest;
    ASSERT_TRUE(ClipboardTake(rest));
    EXPECT_EQ(failedTakes, 0);

    // A lost text makes the map smaller than 3 * 150 = 450 entries; a text taken twice gets a
    // count of 2.
    std::map<std::string, int> seen;
    auto count = [&](const std::string &text) {
        std::istringstream words(text);
        std::string word;
        // A block such as "w0-3 w1-0" counts as two words, and the empty text adds none.
        while (words >> word)
            ++seen[word];
    };
    for (auto &list : taken)
        for (const std::string &text : list)
            count(text);
    if (rest)
        count(rest->c_str());
    EXPECT_EQ(seen.size(), static_cast<size_t>(Writers * TextsPerWriter));
    for (const auto &[word, n] : seen)
        EXPECT_EQ(n, 1) << word;
}

int main(int argc, char **argv)
{
    g_self = fs::canonical("/proc/self/exe").string();
    // Decided before GoogleTest starts, so a writer process never runs the tests itself.
    if (argc == 3 && std::strcmp(argv[1], "--writer") == 0)
        return RunWriter(std::atoi(argv[2])) == 0 ? 0 : 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
