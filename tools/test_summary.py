#!/usr/bin/env python3
"""Prints the one-line count of a ctest run from its JUnit report:

  N passed, N failed, N skipped

A test that did not run for another reason than its own skip (a missing
executable, a disabled test) counts as failed: the line must never make a partial run look whole.
A skip fails the run as well, and each skipped test is named: no check may
stop running without anyone noticing. So does a failure, a report of no
test at all, and, given the build folder, a test program of the build
(tests/test_*) of which no test is in the report: a build configured
without its tests, or a program whose tests were never listed, is no run.

  tools/test_summary.py [--ctest CTEST] JUNIT_XML [BUILD_DIR]
  tools/test_summary.py --self-test [CTEST]
"""
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET


def built_test_programs(build):
    """The test programs the build made: what the shuffled runs start too."""
    folder = os.path.join(build, "tests")
    if not os.path.isdir(folder):
        return set()
    return {name for name in os.listdir(folder)
            if name.startswith("test_") and os.path.isfile(os.path.join(folder, name))
            and os.access(os.path.join(folder, name), os.X_OK)}


def listed_programs(ctest, build):
    """Test name -> the test program of the build it runs (None for other
    checks), from ctest's own listing; None when ctest cannot list them."""
    listed = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True)
    if listed.returncode != 0:
        print(f"test summary: ctest cannot list the tests of {build}: {listed.stderr.strip()}", file=sys.stderr)
        return None
    folder = os.path.realpath(os.path.join(build, "tests"))
    programs = {}
    for test in json.loads(listed.stdout).get("tests", []):
        command = test.get("command") or [""]
        path = os.path.realpath(command[0]) if command[0] else ""
        programs[test.get("name", "")] = \
            os.path.basename(path) if os.path.dirname(path) == folder else None
    return programs


def main(argv):
    if argv[1:2] == ["--self-test"] and len(argv) <= 3:
        return self_test(argv[2] if len(argv) == 3 else "ctest")
    args = argv[1:]
    ctest = "ctest"
    if args[:1] == ["--ctest"] and len(args) >= 2:
        ctest, args = args[1], args[2:]
    if len(args) not in (1, 2):
        print("usage: test_summary.py [--ctest CTEST] CTEST_JUNIT_XML [BUILD_DIR]", file=sys.stderr)
        return 2
    try:
        suite = ET.parse(args[0]).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"test summary: cannot read {args[0]}: {error}", file=sys.stderr)
        return 1
    passed = failed = 0
    skipped = []
    names = []
    for case in suite.iter("testcase"):
        names.append(case.get("name", "?"))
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
    whole = True
    if not names:
        print("test summary: no test ran (a build configured without its tests finds none)")
        whole = False
    elif len(args) == 2:
        programs = listed_programs(ctest, args[1])
        if programs is None:
            whole = False
        else:
            missing = sorted(built_test_programs(args[1]) - {programs.get(name) for name in names})
            if missing:
                print(f"test summary: no test of {', '.join(missing)} ran, although the build made "
                      f"{'it' if len(missing) == 1 else 'them'}")
                whole = False
    print(f"{passed} passed, {failed} failed, {len(skipped)} skipped")
    return 0 if whole and not failed and not skipped else 1


# ---- self-test -----------------------------------------------------------------------------

def planted_report(path, cases):
    """A JUnit report as ctest writes it: (name, status, inner element)."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', f'<testsuite name="(empty)" tests="{len(cases)}">']
    for name, status, inner in cases:
        lines.append(f'<testcase name="{name}" classname="{name}" time="0.1" status="{status}">{inner}</testcase>')
    lines.append("</testsuite>")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def self_test(ctest):
    """Plants a build of two test programs and reports of whole, failed,
    skipped, empty and partial runs; each must end as the table says and
    print its line."""
    import contextlib
    import io
    import os
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        build = os.path.join(tmp, "build")
        os.makedirs(os.path.join(build, "tests"))
        listed = []
        for program, tests in (("test_a", ["A.One", "A.Two"]), ("test_b", ["B.One"])):
            path = os.path.join(build, "tests", program)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(path, 0o755)
            listed += [f'add_test([=[{t}]=] "{path}" "--gtest_filter={t}")' for t in tests]
        # A check that is no test program of the build counts as any test.
        listed.append('add_test([=[Tool.Check]=] "/bin/true")')
        with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
            f.write("\n".join(listed) + "\n")
        skip = '<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>'
        cases = [
            ("whole run", [("A.One", "run", ""), ("A.Two", "run", ""), ("B.One", "run", ""),
                           ("Tool.Check", "run", "")], 0, "4 passed, 0 failed, 0 skipped"),
            ("a failure", [("A.One", "fail", '<failure message="Failed"/>'), ("A.Two", "run", ""),
                           ("B.One", "run", "")], 1, "2 passed, 1 failed, 0 skipped"),
            ("a skip", [("A.One", "run", ""), ("A.Two", "run", ""), ("B.One", "notrun", skip)], 1,
             "skipped: B.One"),
            ("a missing executable", [("A.One", "run", ""), ("A.Two", "run", ""),
                                      ("B.One", "notrun", '<skipped message="Unable to find executable"/>')],
             1, "2 passed, 1 failed, 0 skipped"),
            ("no test", [], 1, "no test ran"),
            ("only the tools' checks", [("Tool.Check", "run", "")], 1, "no test of test_a, test_b ran"),
            ("one program left out", [("A.One", "run", ""), ("A.Two", "run", "")], 1, "no test of test_b ran"),
        ]
        wrong = []
        for what, report, code, line in cases:
            path = os.path.join(tmp, "report.xml")
            planted_report(path, report)
            out = io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
                got = main(["test_summary.py", "--ctest", ctest, path, build])
            if got != code or line not in out.getvalue():
                wrong.append(f"{what}: ended {got} (not {code}), printed {out.getvalue()!r} (without {line!r})")
    if wrong:
        print("self-test: planted runs not summed up as expected:")
        print("\n".join(wrong))
        return 1
    print("test summary self-test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
