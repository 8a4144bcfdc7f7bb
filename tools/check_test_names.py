#!/usr/bin/env python3
"""Fails when a ctest name is longer than the limit.

ctest pads every line of its report to its longest test name, so one long
name widens every line of a CI log: with names of at most NAME_LIMIT
characters the lines stay within 120. Given the ctest program and a build
folder, it lists the tests (ctest -N) and names each one over the limit.
"""
import subprocess
import sys

NAME_LIMIT = 75


def long_names(listing):
    names = []
    for line in listing.splitlines():
        head, sep, name = line.partition(": ")
        if sep and head.strip().startswith("Test") and "#" in head:
            name = name.strip()
            if len(name) > NAME_LIMIT:
                names.append(name)
    return names


def main(argv):
    if len(argv) != 3:
        print("usage: check_test_names.py CTEST BUILD_DIR", file=sys.stderr)
        return 2
    listed = subprocess.run([argv[1], "--test-dir", argv[2], "-N"], capture_output=True, text=True)
    if listed.returncode != 0:
        print(f"test names: ctest -N failed: {listed.stderr.strip()}", file=sys.stderr)
        return 1
    names = long_names(listed.stdout)
    for name in names:
        print(f"test name of {len(name)} characters, over {NAME_LIMIT}: {name}")
    return 1 if names else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
