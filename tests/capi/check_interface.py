#!/usr/bin/env python3
"""The C interface as the compilers and the linker see it:
   check_interface.py MORVA_H MORVA_C_H DEF [DLL DEF]...
- every function the C++ compiler finds in namespace Morva of morva.h has its C function in
  morva_c.h as the C compiler (C99, for the x64 MinGW target) reads it: Morva_Name (an overload the
  name tools/capi/morvacapi.py gives it), with as many parameters and "..." alike; and the C header
  declares no other function;
- morva.def lists exactly those C functions;
- each DLL exports exactly the names of its .def file (undecorated, so the same names on Win32),
  and each .def is the first one.
"""
import collections
import json
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "capi"))
from morvacapi import OVERLOADS, PREFIX  # noqa: E402


def functions(command, top_level, inside):
    """(name, parameters, variadic) of every function declared (at the top level, or only inside
    namespace Morva), as the compiler's syntax tree has them."""
    tree = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    found = []

    def walk(node, within):
        if node.get("kind") == "NamespaceDecl":
            for child in node.get("inner", []):
                walk(child, within or node.get("name") == "Morva")
        elif node.get("kind") == "LinkageSpecDecl":
            for child in node.get("inner", []):
                walk(child, within)
        elif node.get("kind") == "FunctionDecl" and within and not node.get("isImplicit") and inside(node["name"]):
            parameters = [c for c in node.get("inner", []) if c.get("kind") == "ParmVarDecl"]
            found.append((node["name"], len(parameters), bool(node.get("variadic"))))

    for child in tree.get("inner", []):
        walk(child, top_level)
    return found


def def_names(path):
    names, exports = [], False
    for line in open(path):
        line = line.split(";")[0].strip()
        if line == "EXPORTS":
            exports = True
        elif exports and line:
            names.append(line.split()[0])
    return names


def dll_exports(path):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True, capture_output=True, text=True).stdout
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return []
    names = []
    for line in table[1].splitlines()[1:]:
        match = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
        if not match:
            break
        names.append(match.group(1))
    return names


def main(argv):
    morva_h, morva_c_h, first_def = argv[1:4]
    cpp = functions(["clang++", "-x", "c++", "-std=c++17", "-fsyntax-only", "-Xclang", "-ast-dump=json", morva_h],
                    False, lambda name: True)
    c = functions(["clang", "--target=x86_64-w64-mingw32", "-x", "c", "-std=c99", "-pedantic-errors", "-fsyntax-only",
                   "-Xclang", "-ast-dump=json", morva_c_h], True, lambda name: name.startswith(PREFIX))
    c_found = {name: (count, variadic) for name, count, variadic in c}
    problems, wanted, seen = [], [], set()
    for name, count, variadic in cpp:
        c_name = PREFIX + (OVERLOADS.get((name, count), name) if name in seen else name)
        seen.add(name)
        wanted.append(c_name)
        if c_name not in c_found:
            problems.append("morva_c.h lacks %s (for Morva::%s with %d parameters)" % (c_name, name, count))
        elif c_found[c_name] != (count, variadic):
            problems.append("%s has %d parameters%s; Morva::%s %d%s" % (
                c_name, c_found[c_name][0], " and ..." if c_found[c_name][1] else "", name, count,
                " and ..." if variadic else ""))
    problems += ["morva_c.h declares %s, which morva.h does not" % n for n in sorted(set(c_found) - set(wanted))]
    duplicates = [n for n, k in collections.Counter(name for name, _, _ in c).items() if k > 1]
    problems += ["morva_c.h declares %s twice" % n for n in duplicates]
    names = def_names(first_def)
    problems += ["%s lacks %s" % (first_def, n) for n in wanted if n not in names]
    problems += ["%s lists %s, which morva_c.h does not declare" % (first_def, n) for n in names if n not in c_found]
    for dll, other_def in zip(argv[4::2], argv[5::2]):
        if def_names(other_def) != names:
            problems.append("%s differs from %s" % (other_def, first_def))
        exports = dll_exports(dll)
        problems += ["%s does not export %s" % (dll, n) for n in sorted(set(names) - set(exports))]
        problems += ["%s exports %s, which the .def does not list" % (dll, n) for n in sorted(set(exports) - set(names))]
    if not cpp or not c:
        problems.append("the compilers found no function (morva.h %d, morva_c.h %d)" % (len(cpp), len(c)))
    for p in problems:
        print("check_interface:", p, file=sys.stderr)
    if problems:
        return 1
    print("check_interface: %d functions of morva.h, each in morva_c.h, morva.def and the exports of %d DLLs"
          % (len(cpp), len(argv[4::2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
