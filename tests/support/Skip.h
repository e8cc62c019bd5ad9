// Leaving out a test for want of something outside the program (a tool that
// is not installed, the right to mount a file system): where the machine lacks
// it, the test is skipped and says why; where every test must run (CI=true or
// NARREL_REQUIRE_ALL=1) it fails instead, so a green run never hides a test
// that did not run. A program with a skipped test and no failure ends with
// NARREL_SKIP_CODE, so CTest lists it as skipped, not passed; its last lines
// say "Skipped: <test>: <why>".
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testrun {

// True under CI=true or NARREL_REQUIRE_ALL=1: nothing may be skipped.
bool EveryTestMustRun();

// The result a skip is reported as (a skip, or a fatal failure where every test
// must run) and the first line of its message. The first call also makes the
// program end with NARREL_SKIP_CODE when a test was skipped and none failed.
testing::TestPartResult::Type SkipResult();
const char *SkipHeading();

// A case left out of a test whose other cases run: a failure of the test
// where every test must run; elsewhere the program is reported as skipped
// with this reason, once its tests have passed.
void LeftOut(const std::string &why);

} // namespace testrun

// In a test body or fixture, instead of GTEST_SKIP():
//     if (!haveTool)
//         NARREL_SKIP() << "qpdf is not installed";
#define NARREL_SKIP()                                                                                                  \
    return ::testing::internal::AssertHelper(::testrun::SkipResult(), __FILE__, __LINE__, ::testrun::SkipHeading())    \
        = ::testing::Message()
