// Five processes writing and reading the registry at once.
//
// Started as "platform_registry_stress_test --worker N", the program is one of
// the concurrent writers instead.
#include "RegistryFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

using namespace platform;
using namespace registry_test;
namespace fs = std::filesystem;

extern char **environ;

namespace {

std::string g_self;

} // namespace

// One of the concurrent writers: 2,000 operations on its own values and on a
// value all of them share. Returns the number of failed operations.
static int RunWorker(int worker)
{
    constexpr int Operations = 2000;
    int failures = 0;
    const WString own = u"Worker" + FromUtf8(std::to_string(worker));
    for (int i = 0; i < Operations; ++i) {
        HKEY key = nullptr;
        const bool write = i % 2 == 0;
        long rc = write ? RegCreateKeyEx(Product, &key) : RegOpenKeyEx(Product, &key);
        if (rc != ERROR_SUCCESS) {
            ++failures;
            continue;
        }
        if (write) {
            if (SetDword(key, own, static_cast<uint32_t>(i)) != ERROR_SUCCESS)
                ++failures;
            if (SetDword(key, u"Shared", static_cast<uint32_t>(worker * 100000 + i)) != ERROR_SUCCESS)
                ++failures;
        } else {
            uint32_t value = 0;
            if (GetDword(key, own, value) != ERROR_SUCCESS || value != static_cast<uint32_t>(i - 1))
                ++failures;
            if (GetDword(key, u"Shared", value) != ERROR_SUCCESS || value % 100000 >= Operations)
                ++failures;
        }
        RegCloseKey(key);
    }
    return failures;
}

TEST_F(RegistryTest, FiveProcessesWriteAndReadAtOnce)
{
    constexpr int Workers = 5;
    std::vector<pid_t> pids;
    for (int w = 0; w < Workers; ++w) {
        std::string number = std::to_string(w);
        char arg0[] = "platform_registry_stress_test";
        char arg1[] = "--worker";
        char *argv[] = { arg0, arg1, number.data(), nullptr };
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, argv, environ), 0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed operations in a worker";
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(Product, &key), ERROR_SUCCESS);
    for (int w = 0; w < Workers; ++w) {
        uint32_t value = 0;
        EXPECT_EQ(GetDword(key, u"Worker" + FromUtf8(std::to_string(w)), value), ERROR_SUCCESS);
        EXPECT_EQ(value, 1998u); // the last write of each worker
    }
    uint32_t shared = 0;
    EXPECT_EQ(GetDword(key, u"Shared", shared), ERROR_SUCCESS);
    EXPECT_EQ(shared % 100000, 1998u);
    RegCloseKey(key);
}

int main(int argc, char **argv)
{
    g_self = fs::canonical("/proc/self/exe").string();
    if (argc == 3 && std::strcmp(argv[1], "--worker") == 0) {
        int failures = RunWorker(std::atoi(argv[2]));
        if (failures)
            std::fprintf(stderr, "worker %s: %d failed operations\n", argv[2], failures);
        return failures == 0 ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
