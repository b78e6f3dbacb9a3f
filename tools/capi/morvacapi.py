#!/usr/bin/env python3
"""The C interface of Morva, made from include/morva.h: every function Morva::Name becomes the C
function Morva_Name, every record Morva::Name the C struct Morva_Name of the same layout, every
constant Morva::Name (and CharCodeFormat::Name) the enumerator Morva_Name (Morva_CharCodeFormat_Name).

    morvacapi.py header   include/morva.h include/morva_c.h          # writes the C header
    morvacapi.py wrappers include/morva.h include/morva_c.h OUT.cpp OUT.def
    morvacapi.py check    include/morva.h include/morva_c.h          # 1 when the header is not current

The header is kept in the source tree (C programs and other languages read it); the wrappers
(the C functions calling the C++ ones, with static_asserts pinning every record's layout and
every constant's value to the C++ ones) and the .def file of morva.dll are made at build time,
and that build stops when the header in the tree is not what morva.h gives. What the header holds
that C cannot say is refused with the reason. The two tables below are all a new function can need:
a variadic function names its va_list form (declared in main/mvlib.h), an overload its C name.
"""
import os
import re
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
from reference import compact, declaration_body, function_name, split_declarations, split_outside  # noqa: E402

PREFIX = "Morva_"
# Variadic functions: the va_list form (namespace Morva, main/mvlib.h) their C function calls.
VARIADIC = {
    "FatalError": "FatalErrorV",
    "LogFormat": "LogFormatV",
    "LogErrorFormat": "LogErrorFormatV",
    "LogFormatShiftJis": "LogFormatShiftJisV",
    "LogPrintf": "LogPrintfV",
    "LogNetworkFormat": "LogNetworkFormatV",
    "FormatStringUnbounded": "FormatStringUnboundedV",
    "FormatStringBounded": "FormatStringBoundedV",
    "FormatWide": "FormatWideUnboundedV",
    "FormatWideBounded": "FormatWideBoundedV",
}
# Overloads after the first of a name: (name, parameter count) -> the C name of that one.
OVERLOADS = {
    ("BltBaseImage", 2): "BltBaseImageWhole",
}
# C++ that a C declaration cannot hold.
NOT_C = re.compile(r"&|::|<|>|\b(bool|class|template|operator|std|nullptr_t|auto|decltype)\b")
C_TYPE_WORDS = {"const", "volatile", "unsigned", "signed", "char", "short", "int", "long", "float", "double",
                "void", "size_t", "ptrdiff_t", "wchar_t", "va_list", "int8_t", "int16_t", "int32_t", "int64_t",
                "uint8_t", "uint16_t", "uint32_t", "uint64_t", "intptr_t", "uintptr_t", "struct"}
WIDTH = 110


class HeaderError(Exception):
    pass


# ---- Reading morva.h --------------------------------------------------------------------------------

def declarations(lines):
    """The header as a list of ("comment", line), ("blank", "") and ("code", [body...]) entries, a
    body being the (code, comment) lines of one declaration (several when they share a line);
    preprocessor lines and the namespace Morva braces are left out."""
    out, i = [], 0
    while i < len(lines):
        raw = lines[i].rstrip("\n")
        stripped = raw.strip()
        i += 1
        if not stripped:
            out.append(("blank", ""))
            continue
        if stripped.startswith("//"):
            out.append(("comment", raw))
            continue
        if stripped.startswith("#") or re.match(r"^(namespace\s+Morva\s*\{|\}\s*//\s*namespace\s+Morva\s*$)", stripped):
            continue
        body, i = declaration_body(lines, i, raw)
        out.append(("code", split_declarations(body)))
    return out


class Parameter:
    def __init__(self, text, index):
        declaration, _, default = text.partition("=")
        self.declaration = declaration.strip()
        self.default = default.strip() or None
        pointer = re.search(r"\(\s*\*\s*([A-Za-z_]\w*)\s*\)", self.declaration)
        if pointer:
            self.name = pointer.group(1)
            return
        words = re.findall(r"[A-Za-z_]\w*", self.declaration)
        if len(words) < 2 or words[-1] in C_TYPE_WORDS or re.search(r"\*\s*$", self.declaration):
            raise HeaderError("parameter %d (\"%s\") has no name: name every parameter" % (index, self.declaration))
        self.name = words[-1]


class Function:
    def __init__(self, code, comment):
        self.comment = comment
        self.noreturn = "[[noreturn]]" in code
        text = compact(re.sub(r"\[\[[^\]]*\]\]", "", code)).rstrip(";").strip()
        found = function_name(text)
        if not found:
            raise HeaderError("not a function declaration: %s" % code)
        self.name, parameters = found
        self.result = text[:re.search(r"\b%s\s*\(" % self.name, text).start()].strip()
        pieces = split_outside(parameters, ",")
        self.variadic = bool(pieces) and pieces[-1] == "..."
        if self.variadic:
            pieces = pieces[:-1]
        if pieces == ["void"]:
            pieces = []
        self.parameters = [Parameter(p, n + 1) for n, p in enumerate(pieces)]
        self.c_name = self.name
        for part in [self.result] + [p.declaration for p in self.parameters]:
            if NOT_C.search(part):
                raise HeaderError("%s: \"%s\" has no C form (no references, bool, templates or "
                                  "namespaces in public declarations)" % (self.name, part))
        if self.variadic and self.name not in VARIADIC:
            raise HeaderError("%s takes \"...\": give its va_list form in VARIADIC (tools/capi/morvacapi.py) "
                              "and declare it in main/mvlib.h" % self.name)


class Record:
    def __init__(self, body):
        text = " ".join(code for code, _ in body)
        self.name = re.match(r"\s*struct\s+(\w+)", text).group(1)
        self.comment = body[0][1]
        self.fields = []   # (declaration, [names], comment)
        inner = text[text.index("{") + 1:text.rindex("}")]
        comments = {}   # a field's comment: that of the line it ends (not the record's own first line)
        for code, comment in body[1:]:
            pieces = [p for p in code.split(";") if p.strip()]
            if pieces:
                comments[compact(pieces[-1].split("{")[-1])] = comment
        for piece in inner.split(";"):
            piece = compact(piece)
            if not piece:
                continue
            if NOT_C.search(piece) or "(" in piece or "static" in piece.split():
                raise HeaderError("struct %s: \"%s\" has no C form (plain fields only)" % (self.name, piece))
            names = [re.match(r"[\s*]*([A-Za-z_]\w*)", d).group(1) for d in
                     ([piece.split(",")[0].split()[-1]] + piece.split(",")[1:])]
            self.fields.append((piece, names, comments.get(piece, "")))


class Constant:
    def __init__(self, code, comment):
        match = re.match(r"\s*constexpr\s+(.+?)\s+([A-Za-z_]\w*)\s*=\s*(.+?);?\s*$", code)
        if not match:
            raise HeaderError("constant of no C form: %s" % code)
        self.type, self.name, self.value = match.group(1), match.group(2), match.group(3).rstrip(";").strip()
        self.comment = comment


class Enumeration:
    """namespace Name { enum : int { A = 1, B = 2 }; }"""
    def __init__(self, text):
        match = re.match(r"\s*namespace\s+(\w+)\s*\{\s*enum\s*(?::\s*int\s*)?\{([^}]*)\}\s*;\s*\}", compact(text))
        if not match:
            raise HeaderError("a namespace in morva.h that is not an enumeration: %s" % compact(text)[:80])
        self.name = match.group(1)
        self.values = [tuple(s.strip() for s in v.split("=")) for v in match.group(2).split(",") if v.strip()]


def read_header(path):
    """The entries of the header with their parsed items: ("item", object, original code)."""
    with open(path, encoding="utf-8") as source:
        entries = declarations(source.readlines())
    while entries and entries[0][0] == "comment":
        entries.pop(0)   # the header's own opening lines: the C header has its own
    items, seen = [], {}
    for kind, value in entries:
        if kind != "code":
            items.append((kind, value))
            continue
        constants = []
        for body in value:
            item = read_item(body, seen)
            if item is None:
                continue
            if item[0] == "constant":
                constants.append(item[1])
            else:
                items.append(item)
        if constants:
            items.append(("constants", constants))
    return items


def read_item(body, seen):
    text = " ".join(code for code, _ in body)
    comment = " ".join(c for _, c in body if c)
    first = text.strip()
    if first.startswith("namespace "):
        return ("enum", Enumeration(text))
    if re.match(r"^struct\s+\w+\s*;$", first):
        return None   # a forward declaration: the C header declares every record's name up front
    if re.match(r"^struct\s+\w+\s*\{", first):
        return ("struct", Record(body))
    if first.startswith("constexpr"):
        return ("constant", Constant(first, comment))
    function = Function(first, comment)
    count = len(function.parameters)
    if function.name in seen:
        key = (function.name, count)
        if key not in OVERLOADS:
            raise HeaderError("%s is overloaded: give the C name of the one with %d parameters in "
                              "OVERLOADS (tools/capi/morvacapi.py)" % (function.name, count))
        function.c_name = OVERLOADS[key]
    seen[function.name] = True
    return ("function", function)


# ---- Types between the two sides ---------------------------------------------------------------------

def record_names(items):
    return [item.name for kind, item in items if kind == "struct"]


def constant_names(items):
    return [c.name for kind, item in items if kind == "constants" for c in item]


def to_c(text, records, constants=()):
    """A C++ type, declaration or value spelled for C: records and constants take the prefix."""
    names = set(records) | set(constants)
    text = re.sub(r"\b([A-Za-z_]\w*)::([A-Za-z_]\w*)\b", lambda m: PREFIX + m.group(1) + "_" + m.group(2), text)
    text = re.sub(r"\b([A-Za-z_]\w*)\b", lambda m: PREFIX + m.group(1) if m.group(1) in names else m.group(1), text)
    return text.replace("nullptr", "NULL")


def to_cpp(text, records):
    return re.sub(r"\b([A-Za-z_]\w*)\b", lambda m: "Morva::" + m.group(1) if m.group(1) in records else m.group(1),
                  text)


# ---- Writing -------------------------------------------------------------------------------------------

def wrap(head, pieces, tail, indent=""):
    """head + pieces joined by ", " + tail, broken after commas to stay within WIDTH."""
    line = head + ", ".join(pieces) + tail
    if len(indent + line) <= WIDTH or not pieces:
        return [indent + line]
    lines, current = [], indent + head
    continuation = " " * len(indent + head)
    for n, piece in enumerate(pieces):
        text = piece + (", " if n < len(pieces) - 1 else tail)
        if len(current) + len(text.rstrip()) > WIDTH and current.strip() and current != indent + head:
            lines.append(current.rstrip())
            current = continuation
        current += text
    lines.append(current.rstrip())
    return lines


def with_comment(lines, comment, column):
    """Puts a trailing comment on the last line, at column when there is room."""
    if not comment:
        return lines, None
    last = lines[-1]
    at = max(column, len(last) + 1) if column else len(last) + 3
    if at + len(comment) + 3 > WIDTH + 20:
        at = len(last) + 3
    lines = lines[:-1] + [last.ljust(at) + "// " + comment]
    return lines, at


def c_declaration(function, records):
    result = to_c(function.result, records)
    parameters = [to_c(p.declaration, records) for p in function.parameters]
    if function.variadic:
        parameters.append("...")
    if not parameters:
        parameters = ["void"]
    head = "MORVA_C_API %s%s MORVA_CALL %s%s(" % ("MORVA_NORETURN " if function.noreturn else "", result, PREFIX,
                                                  function.c_name)
    return head, parameters


HEADER_TOP = """\
// Morva: the C interface of the library, for C (C99 and later), other compilers and other languages'
// foreign-function interfaces. Made from include/morva.h by tools/capi/morvacapi.py (do not edit:
// run `python3 tools/capi/morvacapi.py header include/morva.h include/morva_c.h` after changing it).
// The functions are in morva.dll (import libraries: libmorva.dll.a for MinGW; from morva.def for
// Visual C++); they use the C calling convention (__cdecl).
// Each function, record and constant Morva::Name of morva.h is Morva_Name here (CharCodeFormat::Name
// is Morva_CharCodeFormat_Name), with the same arguments, results and comments; records have the
// same layout, handles are int, text is wchar_t (UTF-16). Arguments that C++ lets a call leave out
// are written out (their C++ values are given above each such function).
// Operations return 0 on success and -1 on failure; creating operations return a handle or -1.
#ifndef MORVA_C_H
#define MORVA_C_H

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

#if defined(_WIN32)
#define MORVA_CALL __cdecl
#else
#define MORVA_CALL
#endif
// MORVA_C_STATIC: declarations without dllimport (the DLL's own wrappers, or a build that links
// the C functions another way).
#if defined(_WIN32) && !defined(MORVA_C_STATIC)
#define MORVA_C_API __declspec(dllimport)
#else
#define MORVA_C_API
#endif
#if defined(__GNUC__) || defined(__clang__)
#define MORVA_NORETURN __attribute__((noreturn))
#elif defined(_MSC_VER)
#define MORVA_NORETURN __declspec(noreturn)
#else
#define MORVA_NORETURN
#endif

#ifdef __cplusplus
extern "C" {
#endif
"""

HEADER_END = """
#ifdef __cplusplus
}
#endif

#endif
"""


def header_text(items):
    records, constants = record_names(items), constant_names(items)
    out = HEADER_TOP.splitlines()
    out.append("")
    out.append("// The records (defined below, each where morva.h defines it).")
    for name in records:
        out.append("typedef struct %s%s %s%s;" % (PREFIX, name, PREFIX, name))
    comment_column = None   # where the comment of the last declaration went (for its continuation lines)
    for kind, item in items:
        if kind == "blank":
            if out[-1] != "":
                out.append("")
            comment_column = None
        elif kind == "comment":
            text = item.strip()
            if item[:1].isspace() and comment_column:
                out.append(" " * comment_column + text)
            else:
                out.append(text)
                comment_column = None
        elif kind == "function":
            defaults = [(p.name, p.default) for p in item.parameters if p.default]
            if defaults:
                out.append("// C++ defaults: %s." % ", ".join("%s %s" % (n, to_c(d, records, constants)) for n, d in defaults))
            head, parameters = c_declaration(item, records)
            lines, comment_column = with_comment(wrap(head, parameters, ");"), item.comment, 0)
            out += lines
        elif kind == "constants":
            enumerators, lines = [], []
            for constant in item:
                value = to_c(constant.value, records, constants)
                if re.fullmatch(r"(const\s+)?int", constant.type):
                    enumerators.append("%s%s = %s" % (PREFIX, constant.name, value))
                else:
                    lines.append("#define %s%s ((%s)(%s))" % (PREFIX, constant.name, constant.type.replace("const ", ""),
                                                             value))
            if enumerators:
                lines = wrap("enum { ", enumerators, " };") + lines
            lines, comment_column = with_comment(lines, " ".join(c.comment for c in item if c.comment), 0)
            out += lines
        elif kind == "enum":
            values = ["%s%s_%s = %s" % (PREFIX, item.name, n, to_c(v, records, constants)) for n, v in item.values]
            out += wrap("enum { ", values, " };")
            comment_column = None
        elif kind == "struct":
            out.append("struct %s%s {%s" % (PREFIX, item.name, ("   // " + item.comment) if item.comment else ""))
            for declaration, _, comment in item.fields:
                line = "    %s;" % to_c(declaration, records, constants)
                out.append(line.ljust(31) + "// " + comment if comment else line)
            out.append("};")
            comment_column = None
    return "\n".join(out).rstrip() + "\n" + HEADER_END


def wrappers_text(items):
    records, constants = record_names(items), constant_names(items)
    out = ["// The C functions of morva.dll: each calls its C++ function. Made from include/morva.h by",
           "// tools/capi/morvacapi.py at build time; the static_asserts pin the C records and constants of",
           "// include/morva_c.h to the C++ ones.",
           "#define MORVA_C_STATIC",
           "#include \"morva_c.h\"",
           "#include \"mvlib.h\"",
           "",
           "#include <stddef.h>",
           ""]
    for kind, item in items:
        if kind == "struct":
            c, cpp = PREFIX + item.name, "Morva::" + item.name
            out.append("static_assert(sizeof(%s) == sizeof(%s) && alignof(%s) == alignof(%s), \"%s\");"
                       % (c, cpp, c, cpp, item.name))
            for _, names, _ in item.fields:
                for name in names:
                    out.append("static_assert(offsetof(%s, %s) == offsetof(%s, %s) && sizeof(%s::%s) == sizeof(%s::%s), "
                               "\"%s.%s\");" % (c, name, cpp, name, c, name, cpp, name, item.name, name))
        elif kind == "constants":
            for c in item:
                out.append("static_assert(int(%s%s) == int(Morva::%s), \"%s\");" % (PREFIX, c.name, c.name, c.name))
        elif kind == "enum":
            for name, _ in item.values:
                out.append("static_assert(int(%s%s_%s) == int(Morva::%s::%s), \"%s::%s\");"
                           % (PREFIX, item.name, name, item.name, name, item.name, name))
    out.append("")
    out.append("extern \"C\" {")
    for kind, item in items:
        if kind != "function":
            continue
        head, parameters = c_declaration(item, records)
        head = head.replace("MORVA_C_API ", "")
        out.append("")
        out += wrap(head, parameters, ") {")
        arguments = []
        for p in item.parameters:
            c_type = to_c(p.declaration, records)
            if c_type != p.declaration:   # a record pointer: the same layout, the C++ type
                cpp_type = to_cpp(re.sub(r"\b%s\s*$" % p.name, "", p.declaration).strip(), records)
                arguments.append("reinterpret_cast<%s>(%s)" % (cpp_type, p.name))
            else:
                arguments.append(p.name)
        result = to_c(item.result, records)
        returns = result != "void"
        if item.variadic:
            call = "Morva::%s" % VARIADIC[item.name]
            last = item.parameters[-1].name
            out.append("    va_list args;")
            out.append("    va_start(args, %s);" % last)
            if item.noreturn:
                out += wrap("    %s(" % call, arguments + ["args"], ");")
            else:
                out += wrap("    %s result = %s(" % (result, call) if returns else "    %s(" % call,
                            arguments + ["args"], ");")
                out.append("    va_end(args);")
                if returns:
                    out.append("    return result;")
        else:
            call = "Morva::%s(" % item.name
            if result != item.result:
                call = "reinterpret_cast<%s>(%s" % (result, call)
                out += wrap("    return " + call, arguments, "));")
            else:
                out += wrap(("    return " if returns else "    ") + call, arguments, ");")
        out.append("}")
    out.append("")
    out.append("} // extern \"C\"")
    return "\n".join(out) + "\n"


def def_text(items):
    names = [PREFIX + item.c_name for kind, item in items if kind == "function"]
    return "LIBRARY morva.dll\nEXPORTS\n" + "".join("    %s\n" % n for n in names)


def write(path, text, always=False):
    """Writes the file; only when its text changes unless always (build outputs must be newer than
    what they are made from)."""
    old = None
    if not always and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


def main(argv):
    if len(argv) < 4 or argv[1] not in ("header", "wrappers", "check") or (argv[1] == "wrappers" and len(argv) != 6):
        sys.stderr.write(__doc__)
        return 2
    try:
        items = read_header(argv[2])
    except HeaderError as error:
        sys.stderr.write("morvacapi: %s: %s\n" % (argv[2], error))
        return 1
    header = header_text(items)
    if argv[1] == "header":
        write(argv[3], header)
        return 0
    with open(argv[3], encoding="utf-8") as f:
        current = f.read() == header
    if not current:
        sys.stderr.write("morvacapi: %s is not what %s gives: run python3 tools/capi/morvacapi.py header %s %s\n"
                         % (argv[3], argv[2], argv[2], argv[3]))
        return 1
    if argv[1] == "wrappers":
        write(argv[4], wrappers_text(items), always=True)
        write(argv[5], def_text(items), always=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
