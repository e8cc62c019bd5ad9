#include "Skip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace testrun {

namespace {

bool IsSet(const char *name, const char *value)
{
    const char *set = std::getenv(name);
    return set && std::strcmp(set, value) == 0;
}

// Collects what was skipped or left out and, once the results are printed,
// says it again in lines "Skipped: <test>: <why>" at the very end of the
// output (where the test command's summary finds them however long the
// output is) and ends a program that had no failure with NARREL_SKIP_CODE.
class CSkipReport : public testing::EmptyTestEventListener
{
public:
    static CSkipReport &Get()
    {
        static CSkipReport *report = [] {
            auto *listener = new CSkipReport;
            testing::UnitTest::GetInstance()->listeners().Append(listener); // owned by the listener list
            return listener;
        }();
        return *report;
    }

    void Add(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }

    // Notes the running test; called from its body, never from a listener.
    void NoteCurrentTest()
    {
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_test = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("(no test)");
    }

    std::string CurrentTest()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_test;
    }

    // Called with the test framework's lock held: it asks the framework nothing.
    void OnTestPartResult(const testing::TestPartResult &result) override
    {
        if (!result.skipped())
            return;
        std::string why = result.message();
        const size_t heading = why.find('\n');
        why = heading == std::string::npos ? std::string() : why.substr(heading + 1);
        Add(CurrentTest() + ": " + (why.empty() ? std::string("(no reason given)") : why));
    }

    void OnTestProgramEnd(const testing::UnitTest &unit) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lines.empty())
            return;
        for (const std::string &line : m_lines)
            std::printf("Skipped: %s\n", line.c_str());
        std::fflush(nullptr);
        if (unit.Passed())
            std::exit(NARREL_SKIP_CODE);
    }

private:
    std::mutex m_mutex;
    std::string m_test;
    std::vector<std::string> m_lines;
};

} // namespace

bool EveryTestMustRun()
{
    return IsSet("NARREL_REQUIRE_ALL", "1") || IsSet("CI", "true");
}

testing::TestPartResult::Type SkipResult()
{
    CSkipReport::Get().NoteCurrentTest();
    return EveryTestMustRun() ? testing::TestPartResult::kFatalFailure : testing::TestPartResult::kSkip;
}

const char *SkipHeading()
{
    return EveryTestMustRun()
        ? "Failed: every test must run here (CI=true or NARREL_REQUIRE_ALL=1), and this one would be skipped"
        : "Skipped";
}

void LeftOut(const std::string &why)
{
    if (EveryTestMustRun()) {
        ADD_FAILURE() << "every test must run here (CI=true or NARREL_REQUIRE_ALL=1), and a case was left out: " << why;
        return;
    }
    CSkipReport &report = CSkipReport::Get();
    report.NoteCurrentTest();
    report.Add(report.CurrentTest() + " (in part): " + why);
}

} // namespace testrun
