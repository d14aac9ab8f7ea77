#!/usr/bin/env python3
"""Derives the folder-level include graph of the sources and checks it.

Every `#include "a/b/C.h"` line of a source under one of the product's folders becomes an arrow
from the including file's folder to the included file's folder. Two checks follow:
  - no cycle between folders (a folder and its subfolders count as separate folders);
  - no arrow from a lower layer to a higher one, where the layers are the top-level folders in
    the build order of the root CMakeLists.txt (MORVALEN_FOLDERS).
Tests, benchmarks, fuzz harnesses and their support/ sit above every layer and are not checked.

One pair of folders is a single library by design: the GPU layer (gpu/) and its Metal back end
(gpu/metal/). The back end implements the layer's types, and the layer's source files call the
back end. That cycle is accepted on one condition, which is checked: no header of gpu/ includes
gpu/metal/, so nothing above the GPU layer sees its back end.

Usage: scripts/include-graph.py [--dot]   (exit status 1 when a check fails)
"""
import os
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
HEADER_SUFFIXES = {".h", ".hpp", ".inc"}
# A layer and its back end, built as one library: (layer, back end).
BACK_ENDS = {("gpu", "gpu/metal")}


def layer_order():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"set\(MORVALEN_FOLDERS\s+([^)]*)\)", text)
    # The source generators of tools/ are built before every folder.
    return ["tools"] + match.group(1).split()


def folder_of(path):
    return str(Path(path).parent)


def include_graph(layers):
    arrows = {}
    for layer in layers:
        for dirpath, _, files in os.walk(ROOT / layer):
            for name in files:
                if Path(name).suffix not in SOURCE_SUFFIXES:
                    continue
                source = Path(dirpath) / name
                here = folder_of(source.relative_to(ROOT))
                for target in INCLUDE.findall(source.read_text(errors="replace")):
                    if not (ROOT / target).exists():
                        continue  # generated header or a path relative to the file
                    there = folder_of(target)
                    if there != here:
                        arrows.setdefault((here, there), []).append(
                            (f"{source.relative_to(ROOT)} -> {target}", source.suffix))
    return arrows


def cycles(arrows):
    """Strongly connected components of more than one folder (Tarjan)."""
    successors = {}
    for here, there in arrows:
        successors.setdefault(here, []).append(there)
        successors.setdefault(there, [])
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for next_node in successors[node]:
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(successors):
        if node not in index:
            visit(node)
    return found


def main():
    layers = layer_order()
    rank = {layer: position for position, layer in enumerate(layers)}
    arrows = include_graph(layers)
    if "--dot" in sys.argv:
        print("digraph includes {")
        for here, there in sorted(arrows):
            print(f'  "{here}" -> "{there}";')
        print("}")
        return 0

    failed = False
    for layer, back_end in sorted(BACK_ENDS):
        for line, suffix in arrows.get((layer, back_end), []):
            if suffix in HEADER_SUFFIXES:
                failed = True
                print(f"header of a layer includes its back end: {line}")
    for component in cycles(arrows):
        if len(component) == 2 and tuple(component) in BACK_ENDS:
            continue
        failed = True
        print("cycle between folders: " + ", ".join(component))
        for (here, there), lines in sorted(arrows.items()):
            if here in component and there in component:
                print(f"  {lines[0][0]}" + (f" (+{len(lines) - 1})" if len(lines) > 1 else ""))
    for (here, there), lines in sorted(arrows.items()):
        top_here, top_there = here.split("/")[0], there.split("/")[0]
        if rank[top_there] > rank[top_here]:
            failed = True
            print(f"upward include: {here} ({top_here}) -> {there} ({top_there})")
            for line, _ in lines:
                print(f"  {line}")
    folders = {folder for arrow in arrows for folder in arrow}
    print(f"{len(folders)} folders, {len(arrows)} folder arrows, layers: {' '.join(layers)}: "
          + ("FAILED" if failed else "no cycle, no upward include"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
