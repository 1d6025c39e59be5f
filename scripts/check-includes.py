#!/usr/bin/env python3
"""Checks the module map: a library file (anything outside tests/ and bench/) may include
another module's header only when its module depends on that module (the DEPENDS of its
corvane_module, followed through), and never another module's detail/ headers or a codec's
reader/, writer/ or streaming/ internals. Prints each violation and exits 1 when there is one.
Run from anywhere; the repository root is this script's parent folder."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODECS = {"DovevADAZ", "ZevuzOZA"}
CODEC_INTERNALS = ("reader/", "writer/", "streaming/")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
MODULE_CALL = re.compile(r"corvane_module\(\s*(\w+)([^)]*)\)")


def modules():
    """Each module target with its folder (relative to the root) and its direct dependencies."""
    found = {}
    for folder, _, files in os.walk(ROOT):
        relative = os.path.relpath(folder, ROOT)
        if "CMakeLists.txt" not in files or relative.split(os.sep)[0] in ("build", "bench"):
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as stream:
            text = stream.read()
        for name, arguments in MODULE_CALL.findall(text):
            words = arguments.split()
            depends = words[words.index("DEPENDS") + 1:] if "DEPENDS" in words else []
            if "EXCLUDING" in depends:
                depends = depends[:depends.index("EXCLUDING")]
            found[name] = (relative.replace(os.sep, "/"), depends)
    return found


def reachable(name, table):
    """The modules `name` depends on, directly or through others, itself included."""
    seen, stack = set(), [name]
    while stack:
        current = stack.pop()
        if current in seen or current not in table:
            continue
        seen.add(current)
        stack.extend(table[current][1])
    return seen


def owner(path, folders):
    """The module whose folder holds `path` most closely (TavelleApplication for Tavelle/app)."""
    best = None
    for name, folder in folders.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(folders[best]):
                best = name
    return best


def main():
    table = modules()
    folders = {name: folder for name, (folder, _) in table.items()}
    violations = []
    for name, folder in sorted(folders.items()):
        for directory, subfolders, files in os.walk(os.path.join(ROOT, folder)):
            subfolders[:] = [d for d in subfolders if d not in ("tests", "bench")]
            for file in sorted(files):
                if not file.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(directory, file), ROOT).replace(os.sep, "/")
                if owner(path, folders) != name:
                    continue
                allowed = reachable(name, table)
                with open(os.path.join(ROOT, path), encoding="utf-8") as stream:
                    text = stream.read()
                for included in INCLUDE.findall(text):
                    target = owner(included, folders)
                    if target is None or target == name:
                        continue
                    inside = included[len(folders[target]) + 1:]
                    if target not in allowed:
                        why = f"{name} does not depend on {target}"
                    elif "/detail/" in "/" + inside:
                        why = f"{target}'s detail headers are its own"
                    elif target in CODECS and inside.startswith(CODEC_INTERNALS):
                        why = f"{target}'s {inside.split('/')[0]}/ headers are its own"
                    else:
                        continue
                    violations.append(f"{path}: includes {included}: {why}")
    for violation in violations:
        print(violation)
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main())
