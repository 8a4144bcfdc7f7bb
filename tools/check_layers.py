#!/usr/bin/env python3
"""Fails on any edge that runs up the layers of the source tree.

The folders form one stack; a file may include files of its own folder and
of the folders below it, never of one above, and a CMake target may link or
depend only on targets of its own folder and of the folders below. The
format legs are ordered among themselves too, as are the platform's parts,
so that no two legs can come to need each other. A lower layer that must
call up does so through a hook table the program fills, so no include and
no link is needed. Three kinds of edge are read: #include lines,
target_link_libraries and add_dependencies (with the targets a
$<TARGET_FILE:...> names), and each offending edge is named by file and
line. Edges between folders of one rank (the programs) and between targets
of one folder are checked for cycles.

  tools/check_layers.py [ROOT]     check the tree (default: the repository)
  tools/check_layers.py --self-test
                                   plant one fault of each kind in a scratch
                                   tree and check that each is caught
"""
import os
import re
import sys
import tempfile

# Bottom to top; a later folder may use an earlier one, never the reverse.
# Folders on one line share a rank: each may use itself and the ranks
# below, not each other (the programs). A folder not listed here is not
# part of the stack (tests, bench and fuzz sit above everything and may use
# any layer).
LAYERS = [
    ("platform", ["platform"]),
    ("platform", ["platform/icem"]),
    ("platform", ["platform/catia5"]),
    ("platform", ["platform/standins"]),
    ("runtime", ["runtime"]),
    ("gco", ["gco"]),
    ("geometry", ["geometry"]),
    ("brep", ["brep"]),
    ("reports", ["reports"]),
    ("format legs", ["rerere"]),
    ("format legs", ["rerere/read"]),
    ("format legs", ["gcofile"]),
    ("format legs", ["catia4/read"]),
    ("format legs", ["catia4/write"]),
    ("format legs", ["catia5"]),
    ("format legs", ["refman"]),
    ("programs", ["programs/*"]),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TARGET_FILE = re.compile(r"\$<TARGET_FILE:([A-Za-z0-9_.+-]+)>")
LINK_WORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
              "LINK_INTERFACE_LIBRARIES"}


def unit_of(path):
    """Rank, layer name and folder of a repository-relative path (the
    longest listed folder that holds it; a program's own folder for the
    programs), or Nones."""
    path = path.replace(os.sep, "/")
    best = (None, None, None)
    for rank, (name, folders) in enumerate(LAYERS):
        for folder in folders:
            if folder.endswith("/*"):
                top = folder[:-2]
                if path.startswith(top + "/"):
                    sub = path[len(top) + 1:].split("/")
                    unit = top + "/" + sub[0] if len(sub) > 1 else top
                    if best[2] is None or len(unit) > len(best[2]):
                        best = (rank, name, unit)
            elif path == folder or path.startswith(folder + "/"):
                if best[2] is None or len(folder) > len(best[2]):
                    best = (rank, name, folder)
    return best


def resolve(root, including, target):
    """Repository-relative path an include names: beside the including
    file first, then from the repository root, as the compiler looks."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.exists(os.path.join(root, beside)):
        return beside
    return os.path.normpath(target)


def layered_folders(root):
    """The listed folders present in the tree, the programs' own folders
    expanded."""
    found = []
    for _, folders in LAYERS:
        for folder in folders:
            if folder.endswith("/*"):
                top = os.path.join(root, folder[:-2])
                if os.path.isdir(top):
                    found.append(folder[:-2])
            elif os.path.isdir(os.path.join(root, folder)):
                found.append(folder)
    return found


def source_files(root):
    """Every source file of the stack once, under its own folder."""
    seen = set()
    for folder in layered_folders(root):
        for dirpath, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                if name.endswith(SOURCE_SUFFIXES) and rel not in seen:
                    seen.add(rel)
                    yield rel


def upward(rank, trank, unit, tunit):
    """An edge runs up when it reaches a higher rank, or another folder of
    the same rank."""
    return trank > rank or (trank == rank and tunit != unit)


def beyond(rank, trank):
    return "a folder of its own rank" if trank == rank else "which comes after it"


# ---- includes ------------------------------------------------------------------------------

def include_edges(root, faults):
    """Checks every include; returns the edges between folders."""
    edges = {}
    for rel in source_files(root):
        rank, layer, unit = unit_of(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for lineno, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                trank, tlayer, tunit = unit_of(resolve(root, rel, m.group(1)))
                if trank is None or tunit == unit:
                    continue
                edges.setdefault((unit, tunit), f"{rel}:{lineno}")
                if not upward(rank, trank, unit, tunit):
                    continue
                if tlayer != layer:
                    kind = f"{layer} includes {m.group(1)} of the higher layer {tlayer}"
                else:
                    kind = f"{unit} includes {m.group(1)} of {tunit}, {beyond(rank, trank)}"
                faults.append(f"{rel}:{lineno}: {kind}")
    return edges


# ---- CMake targets -------------------------------------------------------------------------

def cmake_commands(path):
    """The commands of a CMake file outside function bodies: (line, name,
    words), comments dropped and a command's lines joined."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    commands = []
    depth = 0
    pos = 0
    command = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
    while pos < len(text):
        if text[pos] == "#":
            end = text.find("\n", pos)
            pos = len(text) if end < 0 else end
            continue
        m = command.match(text, pos)
        if not m or (pos > 0 and (text[pos - 1].isalnum() or text[pos - 1] == "_")):
            pos += 1
            continue
        line = text.count("\n", 0, pos) + 1
        i = m.end()
        level, args = 1, []
        while i < len(text) and level:
            c = text[i]
            if c == "#" and (i == 0 or text[i - 1] in " \t\n"):
                end = text.find("\n", i)
                i = len(text) if end < 0 else end
                continue
            if c == "(":
                level += 1
            elif c == ")":
                level -= 1
            if level:
                args.append(c)
            i += 1
        name = m.group(1).lower()
        if name == "function":
            depth += 1
        elif name == "endfunction":
            depth -= 1
        elif depth == 0:
            commands.append((line, name, "".join(args).replace('"', " ").split()))
        pos = i
    return commands


def cmake_targets(root):
    """The targets of the stack's CMake files: name -> (rank, layer, unit),
    and the edges (file:line, from, to) between targets."""
    files = [os.path.join(root, "CMakeLists.txt")]
    for folder in layered_folders(root):
        for dirpath, dirs, names in os.walk(os.path.join(root, folder)):
            dirs.sort()
            path = os.path.join(dirpath, "CMakeLists.txt")
            if "CMakeLists.txt" in names and path not in files:
                files.append(path)
    targets, edges = {}, []
    for path in files:
        if not os.path.exists(path):
            continue
        rel = os.path.relpath(path, root)
        here = os.path.dirname(rel)
        for line, name, words in cmake_commands(path):
            where = f"{rel}:{line}"
            if not words:
                continue
            first = words[0]
            if name == "ks_subsystem_library" and len(words) > 1:
                targets[first] = unit_of(words[1] + "/")
            elif name == "ks_program":
                unit = unit_of(f"programs/{first}/main.cpp")
                targets[first] = targets[first + "_core"] = unit
                edges.append((where, first, first + "_core"))
                edges += [(where, first + "_core", w) for w in words[1:] if "$" not in w]
            elif name in ("add_library", "add_executable"):
                source = next((w for w in words[1:] if w.startswith("${CMAKE_CURRENT_SOURCE_DIR}/")), None)
                if source:
                    source = os.path.normpath(os.path.join(here, source[len("${CMAKE_CURRENT_SOURCE_DIR}/"):]))
                    targets[first] = unit_of(source)
                elif here:
                    targets[first] = unit_of(here + "/")
            if name == "target_link_libraries":
                edges += [(where, first, w) for w in words[1:] if w not in LINK_WORDS and "$" not in w]
            elif name == "add_dependencies":
                edges += [(where, first, w) for w in words[1:] if "$" not in w]
            if name.startswith("target_") or name == "set_target_properties":
                edges += [(where, first, t) for w in words[1:] for t in TARGET_FILE.findall(w)]
    return targets, edges


def target_edges(root, faults):
    """Checks every link and dependency; returns the edges between
    targets."""
    targets, edges = cmake_targets(root)
    graph = {}
    for where, source, target in edges:
        if source not in targets or target not in targets or source == target:
            continue
        graph.setdefault((source, target), where)
        rank, layer, unit = targets[source]
        trank, tlayer, tunit = targets[target]
        if rank is None or trank is None or not upward(rank, trank, unit, tunit):
            continue
        faults.append(f"{where}: target {source} ({unit}) links or depends on {target} "
                      f"of {tunit}, {beyond(rank, trank)}")
    return graph


# ---- cycles --------------------------------------------------------------------------------

def cycles(edges, what, faults):
    """Names every cycle of the edge set once (by its first edge's place)."""
    graph = {}
    for (a, b) in edges:
        graph.setdefault(a, []).append(b)
    state, stack, found = {}, [], set()

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, [])):
            if state.get(nxt) == 1:
                loop = stack[stack.index(nxt):]
                key = frozenset(loop)
                if key not in found:
                    found.add(key)
                    faults.append(f"{edges[(loop[0], loop[1] if len(loop) > 1 else nxt)]}: "
                                  f"{what} cycle {' -> '.join(loop + [nxt])}")
            elif state.get(nxt) is None:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if state.get(node) is None:
            visit(node)


def check(root):
    faults = []
    cycles(include_edges(root, faults), "include", faults)
    cycles(target_edges(root, faults), "target", faults)
    return faults


# ---- self-test -----------------------------------------------------------------------------

CLEAN_CMAKE = """\
function(ks_subsystem_library name dir)
  add_library(${name} STATIC ${dir}.cpp)
endfunction()
ks_subsystem_library(ks_platform platform)
ks_subsystem_library(ks_runtime runtime)
ks_subsystem_library(ks_gco gco)
ks_subsystem_library(ks_brep brep)
ks_subsystem_library(ks_rerere rerere)
ks_subsystem_library(ks_catia4_read catia4/read)
target_link_libraries(ks_runtime PUBLIC ks_platform)
# target_link_libraries(ks_platform PUBLIC ks_brep) in a comment is no edge
target_link_libraries(ks_gco PUBLIC
  ks_runtime)
target_link_libraries(ks_brep PUBLIC ks_gco)
target_link_libraries(ks_rerere PUBLIC ks_brep)
target_link_libraries(ks_catia4_read PUBLIC ks_brep ks_rerere)
add_executable(p ${CMAKE_CURRENT_SOURCE_DIR}/programs/p/main.cpp)
add_library(p_parts STATIC ${CMAKE_CURRENT_SOURCE_DIR}/programs/p/parts.cpp)
target_link_libraries(p PRIVATE p_parts)
target_link_libraries(p_parts PUBLIC ks_catia4_read)
add_subdirectory(platform/standins)
"""

CLEAN_STANDINS = """\
add_executable(launcher_standin ${CMAKE_CURRENT_SOURCE_DIR}/launcher.cpp)
target_link_libraries(launcher_standin PRIVATE ks_platform)
"""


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
        write("programs/p/main.cpp", '#include "rerere/writer.h"\n#include "programs/p/p.h"\n')
        write("programs/p/p.h", "#pragma once\n")
        write("programs/q/q.cpp", '#include "catia4/read/cat_read.h"\n')
        write("rerere/writer.h", '#include "brep/brep.h"\n')
        write("catia4/read/cat_read.h", '#include "rerere/writer.h"\n')
        write("platform/standins/launcher.cpp", '#include "platform/platform.h"\n')
        write("CMakeLists.txt", CLEAN_CMAKE)
        write("platform/standins/CMakeLists.txt", CLEAN_STANDINS)
        if check(tmp):
            print("self-test: a clean tree was reported:")
            print("\n".join(check(tmp)))
            return 1
        # One fault of each kind.
        write("runtime/frame.cpp", '#include "runtime/progress.h"\n'
                                   '\n#include "catia4/read/cat_read.h"\n')
        write("geometry/eval.cpp", '# include "brep/brep.h"\n')
        write("rerere/reader.cpp", '#include "catia4/read/cat_read.h"\n')
        write("CMakeLists.txt", CLEAN_CMAKE + "target_link_libraries(ks_gco PUBLIC ks_brep)\n"
              + "add_dependencies(p_parts p)\n")
        write("platform/standins/CMakeLists.txt", CLEAN_STANDINS
              + "target_compile_definitions(launcher_standin PRIVATE P=\"$<TARGET_FILE:p>\")\n"
              + "add_dependencies(launcher_standin p)\n")
        write("programs/p/p.h", '#include "programs/q/q.h"\n')
        write("programs/q/q.h", '#include "programs/p/p.h"\n')
        faults = check(tmp)
        expect = {
            "runtime/frame.cpp:3:": "higher layer format legs",
            "geometry/eval.cpp:1:": "higher layer brep",
            "rerere/reader.cpp:1:": "rerere includes catia4/read/cat_read.h of catia4/read",
            "CMakeLists.txt:22:": "target ks_gco (gco) links or depends on ks_brep",
            "CMakeLists.txt:19:": "target cycle p -> p_parts -> p",
            "platform/standins/CMakeLists.txt:3:": "target launcher_standin (platform/standins) links or depends on p",
            "platform/standins/CMakeLists.txt:4:": "target launcher_standin (platform/standins) links or depends on p",
            "programs/p/p.h:1:": "include cycle programs/p -> programs/q -> programs/p",
        }
        missing = [f"{place} {text}" for place, text in expect.items()
                   if not any(f.startswith(place) and text in f for f in faults)]
        # Nothing but the planted faults and the cycles they close.
        planted = ("runtime/frame.cpp:3:", "geometry/eval.cpp:1:", "rerere/reader.cpp:1:",
                   "CMakeLists.txt:22:", "CMakeLists.txt:23:", "platform/standins/CMakeLists.txt:",
                   "programs/p/p.h:1:", "programs/q/q.h:1:")
        stray = [f for f in faults if not f.startswith(planted) and " cycle " not in f]
        if missing or stray:
            print("self-test: planted faults not named as expected; missing:")
            print("\n".join(missing))
            print("not planted:")
            print("\n".join(stray))
            print("found:")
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
        print(f"layer check: {len(faults)} edge(s) run up the layers or close a cycle")
        return 1
    print("layer check: no include, link or dependency runs up the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
