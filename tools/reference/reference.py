#!/usr/bin/env python3
"""Writes the reference page of the public interface: one HTML page, like a cheat sheet, made from
include/morva.h. Every function is listed in its section ("// ---- Name ----") with its comment;
a comment block above declarations is the note of the group it heads; structures, constants and
enumerations are listed with their fields and values. A small script filters the page by name.

    python3 tools/reference/reference.py include/morva.h build/reference/morva.html

The header's style is all it needs: sections, comments that start a line or end a declaration,
declarations up to their semicolon (over any number of lines), plain records and constants.
"""
import html
import re
import sys

SECTION = re.compile(r"^//\s*-{3,}\s*(.*?)\s*-{3,}\s*$")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")


def split_comment(line):
    """Splits code from a trailing // comment (outside string and character literals)."""
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif line.startswith("//", i):
            return line[:i].rstrip(), line[i + 2:].strip()
        i += 1
    return line.rstrip(), ""


def depth_change(code):
    return code.count("(") - code.count(")"), code.count("{") - code.count("}")


def function_name(declaration):
    """The declared name and the parameter list of a function declaration, or None."""
    text = re.sub(r"\[\[[^\]]*\]\]", "", declaration)
    depth = 0
    for i, c in enumerate(text):
        if c == "(" and depth == 0:
            before = text[:i].rstrip()
            match = re.search(r"([A-Za-z_]\w*)$", before)
            if not match or match.group(1) in ("operator",):
                return None
            # The matching parenthesis closes the parameter list.
            level = 0
            for j in range(i, len(text)):
                if text[j] == "(":
                    level += 1
                elif text[j] == ")":
                    level -= 1
                    if level == 0:
                        return match.group(1), text[i + 1:j]
            return None
        if c in "=":
            return None
    return None


def parameter_count(parameters):
    """The named parameters (a trailing "..." is not one)."""
    parameters = re.sub(r",?\s*\.\.\.\s*$", "", parameters.strip())
    if parameters in ("", "void"):
        return 0
    depth, count = 0, 1
    for c in parameters:
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
        elif c == "," and depth == 0:
            count += 1
    return count


def compact(code):
    return re.sub(r"\s+", " ", code).replace("( ", "(").replace(" )", ")").strip()


class Section:
    def __init__(self, title):
        self.title = title
        self.note = []
        self.groups = []   # each: {"note": [lines], "items": [item]}


def parse(lines):
    """The header's leading comment, and its sections with their groups of items."""
    header_note, sections = [], [Section("General")]
    pending = []        # comment lines not attached yet: the note of the next group
    group = None        # the group declarations are added to
    last = None         # the item just read, when it ended in a comment that may go on
    i = 0
    while i < len(lines) and lines[i].strip().startswith("//"):
        header_note.append(lines[i].strip()[2:].strip())
        i += 1
    while i < len(lines):
        raw = lines[i].rstrip("\n")
        stripped = raw.strip()
        i += 1
        section = SECTION.match(stripped)
        if section:
            sections.append(Section(section.group(1)))
            pending, group, last = [], None, None
            continue
        if stripped.startswith("//"):
            if last is not None and raw[0].isspace():
                last["comment"] += " " + stripped[2:].strip()   # an aligned continuation of its comment
            else:
                pending.append(stripped[2:].strip())
                last = None
            continue
        last = None
        if not stripped or stripped.startswith("#") or re.match(r"^(namespace\s+Morva\s*\{|\}\s*(//.*)?$)", stripped):
            # A blank line ends a group; a comment block standing alone ahead of it is a note of its own
            # (the section's when it comes first).
            if pending:
                current = sections[-1]
                if not current.groups and not current.note:
                    current.note = pending
                else:
                    current.groups.append({"note": pending, "items": []})
                pending = []
            group = None
            continue
        body, i = declaration_body(lines, i, raw)
        if group is None or pending:
            group = {"note": pending, "items": []}
            sections[-1].groups.append(group)
            pending = []
        items = [make_item(piece) for piece in split_declarations(body)]
        group["items"] += items
        if body[-1][1]:
            last = items[-1]
    return header_note, [s for s in sections if s.groups or s.note]


def declaration_body(lines, i, raw):
    """A declaration starting with the line raw, lines[i] on being the lines after it: up to its
    semicolon outside parentheses, or a braced body up to its closing brace ("};" for a record,
    "}" for a namespace). Its (code, comment) lines and the index of the line after it."""
    body = [split_comment(raw)]
    parens, braces = depth_change(body[0][0])
    braced = braces > 0
    while i < len(lines) and (parens > 0 or braces > 0 or (not braced and not re.search(r";\s*$", body[-1][0]))):
        body.append(split_comment(lines[i].rstrip("\n")))
        i += 1
        p, b = depth_change(body[-1][0])
        parens += p
        braces += b
        braced = braced or b > 0
    return body, i


def split_outside(text, separator):
    """The pieces of text between the separators outside (), [] and {} (stripped; empty ones left out)."""
    pieces, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == separator and depth == 0:
            pieces.append(text[start:i])
            start = i + 1
    pieces.append(text[start:])
    return [p.strip() for p in pieces if p.strip()]


def split_declarations(body):
    """Several declarations on one line ("int A(); int B();") become one body each; the comment
    ending the line stays with the last."""
    code, comment = body[-1]
    pieces = [piece + ";" for piece in split_outside(code, ";")]
    if len(pieces) < 2 or len(body) > 1:
        return [body]
    return [[(piece, "")] for piece in pieces[:-1]] + [[(pieces[-1], comment)]]


def make_item(body):
    text = " ".join(code for code, _ in body)
    comments = [comment for _, comment in body if comment]
    first = text.strip()
    if first.startswith("namespace "):
        # namespace Name { enum : int { A = 1, B = 2 }; }
        name = first.split()[1]
        values = re.search(r"\{[^{]*\{([^}]*)\}", first)
        entries = [compact(v) for v in values.group(1).split(",")] if values else []
        return {"kind": "enum", "name": name, "values": [e for e in entries if e], "comment": " ".join(comments)}
    if re.match(r"^struct\s+\w+\s*\{", first):
        name = first.split()[1]
        fields = []
        for code, comment in body[1:]:
            code = code.strip()
            if code and not code.startswith("}"):
                fields.append((compact(code), comment))
        return {"kind": "struct", "name": name, "fields": fields, "comment": body[0][1]}
    if re.match(r"^struct\s+\w+\s*;", first):
        return {"kind": "type", "name": first.split()[1].rstrip(";"), "code": compact(first), "comment": " ".join(comments)}
    found = None if first.startswith(("constexpr", "typedef", "using ")) else function_name(first)
    if found:
        name, parameters = found
        return {"kind": "function", "name": name, "params": parameter_count(parameters), "code": compact(first),
                "comment": " ".join(comments)}
    if first.startswith(("constexpr", "const ", "static ", "extern ", "typedef", "using ")):
        name = IDENTIFIER.findall(first.split("=")[0])[-1]
        return {"kind": "constant", "name": name, "code": compact(first), "comment": " ".join(comments)}
    return {"kind": "other", "name": "", "code": compact(first), "comment": " ".join(comments)}


STYLE = """
:root { --ink: #1d2430; --soft: #5b6472; --line: #d9dee6; --band: #f3f5f8; --accent: #2f5da8; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.45 system-ui, sans-serif; color: var(--ink); background: #fff; }
header { padding: 18px 28px 12px; border-bottom: 1px solid var(--line); position: sticky; top: 0; background: #fff; z-index: 1; }
h1 { font-size: 20px; margin: 0 0 4px; }
header p { margin: 2px 0; color: var(--soft); max-width: 110ch; }
#filter { margin-top: 8px; width: 320px; padding: 5px 8px; font: inherit; border: 1px solid var(--line); border-radius: 4px; }
nav { padding: 8px 28px; column-width: 230px; border-bottom: 1px solid var(--line); }
nav a { display: block; color: var(--accent); text-decoration: none; }
main { padding: 10px 28px 40px; column-width: 620px; column-gap: 28px; }
section { break-inside: avoid-column; margin: 0 0 18px; border: 1px solid var(--line); border-radius: 6px; overflow: hidden; }
section h2 { margin: 0; padding: 6px 10px; font-size: 15px; background: var(--band); border-bottom: 1px solid var(--line); }
.note { margin: 0; padding: 5px 10px; color: var(--soft); font-size: 13px; border-bottom: 1px dashed var(--line); }
table { width: 100%; border-collapse: collapse; }
td { padding: 3px 10px; vertical-align: top; border-bottom: 1px solid var(--band); }
td.what { color: var(--soft); font-size: 13px; width: 38%; }
code { font: 12.5px/1.4 ui-monospace, "DejaVu Sans Mono", monospace; white-space: pre-wrap; }
.name { font-weight: 600; color: var(--accent); }
.hidden { display: none; }
"""

SCRIPT = """
(function () {
  var rows = Array.prototype.slice.call(document.querySelectorAll("tr[data-name]"));
  var sections = Array.prototype.slice.call(document.querySelectorAll("main section"));
  var filter = document.getElementById("filter");
  filter.addEventListener("input", function () {
    var wanted = filter.value.trim().toLowerCase();
    rows.forEach(function (row) {
      var text = (row.getAttribute("data-name") + " " + row.textContent).toLowerCase();
      row.classList.toggle("hidden", wanted !== "" && text.indexOf(wanted) < 0);
    });
    sections.forEach(function (section) {
      var shown = section.querySelectorAll("tr[data-name]:not(.hidden)").length;
      section.classList.toggle("hidden", wanted !== "" && shown === 0);
    });
  });
  document.body.setAttribute("data-ready", String(document.querySelectorAll("tr[data-kind=function]").length));
})();
"""


def highlight(code, name):
    escaped = html.escape(code)
    if not name:
        return escaped
    return re.sub(r"\b%s\b" % re.escape(name), '<span class="name">%s</span>' % name, escaped, count=1)


def render(header_note, sections, source_name):
    out = ['<!DOCTYPE html>', '<html lang="en">', '<head>', '<meta charset="utf-8">',
           '<title>Morva reference</title>', '<style>%s</style>' % STYLE, '</head>', '<body>', '<header>',
           '<h1>Morva reference</h1>']
    for line in header_note:
        out.append('<p>%s</p>' % html.escape(line))
    out.append('<p>Made from <code>%s</code>; namespace <code>Morva</code>.</p>' % html.escape(source_name))
    out.append('<input id="filter" type="search" placeholder="Filter by name or text" aria-label="Filter">')
    out.append('</header>')
    out.append('<nav>')
    for number, section in enumerate(sections):
        out.append('<a href="#s%d">%s</a>' % (number, html.escape(section.title)))
    out.append('</nav>')
    out.append('<main>')
    for number, section in enumerate(sections):
        out.append('<section id="s%d">' % number)
        out.append('<h2>%s</h2>' % html.escape(section.title))
        if section.note:
            out.append('<p class="note">%s</p>' % html.escape(" ".join(section.note)))
        for group in section.groups:
            if group["note"]:
                out.append('<p class="note">%s</p>' % html.escape(" ".join(group["note"])))
            if not group["items"]:
                continue
            out.append('<table>')
            for item in group["items"]:
                out.append(render_item(item))
            out.append('</table>')
        out.append('</section>')
    out.append('</main>')
    out.append('<script>%s</script>' % SCRIPT)
    out.append('</body>')
    out.append('</html>')
    return "\n".join(out) + "\n"


def render_item(item):
    kind, name = item["kind"], item["name"]
    attributes = ' data-kind="%s" data-name="%s"' % (kind, html.escape(name))
    if kind == "function":
        attributes += ' data-params="%d"' % item["params"]
    if kind == "struct":
        fields = "\n".join("    %s%s" % (code, ("   // " + comment) if comment else "") for code, comment in item["fields"])
        code = "struct %s {\n%s\n};" % (name, fields)
        return '<tr%s><td colspan="2"><code>%s</code>%s</td></tr>' % (
            attributes, highlight(code, name), ('<div class="what">%s</div>' % html.escape(item["comment"])) if item["comment"] else "")
    if kind == "enum":
        code = "%s: %s" % (name, ", ".join(item["values"]))
        return '<tr%s><td colspan="2"><code>%s</code></td></tr>' % (attributes, highlight(code, name))
    return '<tr%s><td><code>%s</code></td><td class="what">%s</td></tr>' % (
        attributes, highlight(item["code"], name), html.escape(item["comment"]))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: reference.py HEADER OUTPUT.html\n")
        return 2
    with open(argv[1], encoding="utf-8") as source:
        header_note, sections = parse(source.readlines())
    page = render(header_note, sections, argv[1].split("/")[-1])
    with open(argv[2], "w", encoding="utf-8") as output:
        output.write(page)
    functions = sum(1 for s in sections for g in s.groups for item in g["items"] if item["kind"] == "function")
    print("reference: %d functions in %d sections -> %s" % (functions, len(sections), argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
