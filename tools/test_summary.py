#!/usr/bin/env python3
"""Prints the one-line count of a ctest run from its JUnit report:

  N passed, N failed, N skipped

A test that did not run for another reason than its own skip (a missing
executable, a disabled test) counts as failed: the line must never make a partial run look whole.
A skip fails the run as well, and each skipped test is named: no check may
stop running without anyone noticing.
"""
import sys
import xml.etree.ElementTree as ET


def main(argv):
    if len(argv) != 2:
        print("usage: test_summary.py CTEST_JUNIT_XML", file=sys.stderr)
        return 2
    try:
        suite = ET.parse(argv[1]).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"test summary: cannot read {argv[1]}: {error}", file=sys.stderr)
        return 1
    passed = failed = 0
    skipped = []
    for case in suite.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None and \
                case.find("skipped").get("message") == "SKIP_REGULAR_EXPRESSION_MATCHED":
            # The test itself said it skipped; anything else that did not
            # run (a missing executable, a disabled test) is no skip.
            skipped.append(case.get("name", "?"))
        elif case.get("status") == "run":
            passed += 1
        else:
            failed += 1
    for name in skipped:
        print(f"skipped: {name}")
    print(f"{passed} passed, {failed} failed, {len(skipped)} skipped")
    return 1 if skipped else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
