#!/usr/bin/env python3
"""Fails on any #include that runs up the layers of the source tree.

The folders form one stack; a file may include files of its own layer and
of the layers below it, never of a layer above. A lower layer that must call
up does so through a hook table the program fills, so no include is needed.
Each offending include is named by file and line.

  tools/check_layers.py [ROOT]     check the tree (default: the repository)
  tools/check_layers.py --self-test
                                   plant an upward include in a scratch copy
                                   of a small tree and check it is caught
"""
import os
import re
import sys
import tempfile

# Bottom to top. A folder not listed here is not part of the stack (tests,
# bench and fuzz sit above everything and may include any layer).
LAYERS = [
    ("platform", ["platform"]),
    ("runtime", ["runtime"]),
    ("gco", ["gco"]),
    ("geometry", ["geometry"]),
    ("brep", ["brep"]),
    ("reports", ["reports"]),
    ("format legs", ["catia4/read", "catia4/write", "rerere", "gcofile",
                     "refman", "catia5"]),
    ("programs", ["programs"]),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """Rank and name of the layer a repository-relative path lies in."""
    path = path.replace(os.sep, "/")
    for rank, (name, folders) in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                return rank, name
    return None, None


def resolve(root, including, target):
    """Repository-relative path an include names: beside the including
    file first, then from the repository root, as the compiler looks."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.exists(os.path.join(root, beside)):
        return beside
    return os.path.normpath(target)


def check(root):
    faults = []
    for _, folders in LAYERS:
        for folder in folders:
            top = os.path.join(root, folder)
            for dirpath, _, files in os.walk(top):
                for name in sorted(files):
                    if not name.endswith(SOURCE_SUFFIXES):
                        continue
                    full = os.path.join(dirpath, name)
                    rel = os.path.relpath(full, root)
                    rank, layer = layer_of(rel)
                    with open(full, encoding="utf-8", errors="replace") as f:
                        for lineno, line in enumerate(f, 1):
                            m = INCLUDE.match(line)
                            if not m:
                                continue
                            target = resolve(root, rel, m.group(1))
                            trank, tlayer = layer_of(target)
                            if trank is not None and trank > rank:
                                faults.append(
                                    f"{rel}:{lineno}: {layer} includes "
                                    f"{m.group(1)} of the higher layer {tlayer}")
    return faults


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        def write(rel, text):
            path = os.path.join(tmp, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        write("gco/gco.h", '#include "runtime/progress.h"\n')
        write("runtime/progress.h", "#pragma once\n")
        write("brep/brep.h", '#include "gco/gco.h"\n#include "geometry/curves.h"\n')
        write("geometry/curves.h", "#pragma once\n")
        write("programs/p/main.cpp", '#include "rerere/writer.h"\n')
        write("rerere/writer.h", '#include "brep/brep.h"\n')
        if check(tmp):
            print("self-test: a clean tree was reported")
            return 1
        write("runtime/frame.cpp", '#include "runtime/progress.h"\n'
                                   '\n#include "catia4/read/cat_read.h"\n')
        write("geometry/eval.cpp", '# include "brep/brep.h"\n')
        faults = check(tmp)
        expect = ["runtime/frame.cpp:3:", "geometry/eval.cpp:1:"]
        if sorted(f.split(" ")[0] for f in faults) != sorted(expect):
            print("self-test: planted upward includes not named as expected:")
            print("\n".join(faults))
            return 1
    print("layer check self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"layer check: {len(faults)} include(s) run up the layers")
        return 1
    print("layer check: no include runs up the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
