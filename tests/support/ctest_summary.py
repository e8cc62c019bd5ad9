#!/usr/bin/python3
# The test command's closing lines, from CTest's JUnit report
# (ctest --output-junit FILE): each failed test by name, each skipped test
# with the reason it gave (its lines "Skipped: ..."), and then one line
#     Tests: N passed, N failed, N skipped
# Exits 1 when a test failed, when no test ran, or when a test was skipped
# where every test must run (CI=true or NARREL_REQUIRE_ALL=1); 0 otherwise.
import os
import sys
import xml.etree.ElementTree as ElementTree


def reasons(case):
    out = case.findtext("system-out") or ""
    lines = [line[len("Skipped: "):].strip() for line in out.splitlines() if line.startswith("Skipped: ")]
    return lines or ["(gave no reason)"]


def skip_message(case):
    skipped = case.find("skipped")
    return skipped.get("message", "") if skipped is not None else None


def main(argv):
    if len(argv) != 2:
        print("usage: ctest_summary.py JUNIT.xml", file=sys.stderr)
        return 2
    try:
        cases = ElementTree.parse(argv[1]).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print("Tests: no report of CTest (%s)" % error)
        return 1
    passed, failed, skipped = [], [], []
    for case in cases:
        name = case.get("name", "?")
        message = skip_message(case)
        if case.find("failure") is not None or case.find("error") is not None or case.get("status") == "fail":
            failed.append(name)
        elif message is not None and message.startswith("SKIP_"):
            skipped.append((name, reasons(case)))
        elif message is not None or case.get("status") == "notrun":
            # Not run for another cause (its program is missing): CTest counts that as failed.
            failed.append("%s (not run: %s)" % (name, message or "no reason"))
        else:
            passed.append(name)
    require_all = os.environ.get("NARREL_REQUIRE_ALL") == "1" or os.environ.get("CI") == "true"
    for name in failed:
        print("failed: %s" % name)
    for name, why in skipped:
        for line in why:
            print("skipped: %s: %s" % (name, line))
    code = 0
    if failed:
        code = 1
    if not passed and not failed and not skipped:
        print("no test ran")
        code = 1
    if skipped and require_all:
        print("%d skipped, and every test must run here (CI=true or NARREL_REQUIRE_ALL=1)" % len(skipped))
        code = 1
    print("Tests: %d passed, %d failed, %d skipped" % (len(passed), len(failed), len(skipped)))
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
