// Skipping for want of something outside a test program: a skip, reported to
// CTest as one, where the machine lacks it; a failure where every test must
// run (CI=true, NARREL_REQUIRE_ALL=1). Each case runs this program again as a
// child that skips in one way, and reads its exit code and output.
#include "Skip.h"
#include "E2E.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

std::string g_self;

// The child's tests, run only when asked for by name.
TEST(DISABLED_Child, Skips)
{
    NARREL_SKIP() << "qpdf is not installed";
    ADD_FAILURE() << "a skip goes on with the test";
}

TEST(DISABLED_Child, LeavesACaseOut)
{
    testrun::LeftOut("the encrypted PDF");
    SUCCEED();
}

TEST(DISABLED_Child, Fails)
{
    ADD_FAILURE() << "a real failure";
}

TEST(DISABLED_Child, Passes)
{
    SUCCEED();
}

struct Case
{
    const char *what;
    const char *filter; // the child's tests; empty: the program-wide sound server check
    const char *ci;
    const char *requireAll;
    int exitCode;
    const char *says;
};

TEST(Skip, SkipsHereAndFailsWhereEveryTestMustRun)
{
    const Case cases[] = {
        { "a skipped test", "DISABLED_Child.Skips:DISABLED_Child.Passes", nullptr, nullptr, NARREL_SKIP_CODE,
            "Skipped: DISABLED_Child.Skips: qpdf is not installed" },
        { "a skipped test under CI", "DISABLED_Child.Skips", "true", nullptr, 1, "every test must run here" },
        { "a skipped test, all required", "DISABLED_Child.Skips", nullptr, "1", 1, "every test must run here" },
        { "CI=false is not CI", "DISABLED_Child.Skips", "false", "0", NARREL_SKIP_CODE, "Skipped:" },
        { "a failure beside a skip stays a failure", "DISABLED_Child.Skips:DISABLED_Child.Fails", nullptr, nullptr, 1,
            "a real failure" },
        { "a case left out", "DISABLED_Child.LeavesACaseOut", nullptr, nullptr, NARREL_SKIP_CODE,
            "Skipped: DISABLED_Child.LeavesACaseOut (in part): the encrypted PDF" },
        { "a case left out under CI", "DISABLED_Child.LeavesACaseOut", "true", nullptr, 1,
            "a case was left out: the encrypted PDF" },
        { "nothing skipped", "DISABLED_Child.Passes", "true", nullptr, 0, "[  PASSED  ] 1 test" },
        { "no sound server", "", nullptr, nullptr, NARREL_SKIP_CODE, "Skipped: needs the sound server" },
        { "no sound server under CI", "", "true", nullptr, 1, "Failed: needs the sound server" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CScopedEnv ci("CI", c.ci);
        CScopedEnv requireAll("NARREL_REQUIRE_ALL", c.requireAll);
        CScopedEnv pulse("PULSE_SERVER", nullptr);
        std::string output;
        const int code = *c.filter
            ? e2e::Run(g_self,
                { "--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + c.filter, "--child" }, &output)
            : e2e::Run(g_self,
                { "--child", "--needs-sound-server", "--gtest_also_run_disabled_tests",
                    "--gtest_filter=DISABLED_Child.Passes" },
                &output);
        EXPECT_EQ(code, c.exitCode) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

} // namespace

int main(int argc, char **argv)
{
    char self[PATH_MAX];
    if (realpath("/proc/self/exe", self))
        g_self = self;
    for (int i = 1; i < argc; ++i) {
        // A child's report goes to standard error; the parent reads standard output.
        if (std::strcmp(argv[i], "--child") == 0)
            dup2(1, 2);
        if (std::strcmp(argv[i], "--needs-sound-server") == 0)
            e2e::SkipProgramUnless(e2e::NeedsSoundServer);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
