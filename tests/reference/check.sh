#!/usr/bin/env bash
# The reference page: generated from include/morva.h by tools/reference/reference.py into
# build/reference/morva.html, it must list every function the compiler finds declared in the
# header (by name and parameter count, overloads each), and headless Chromium must render it with
# no console message, its script run (it marks the body with the functions it counted) and a
# picture that is not blank (build/reference/morva.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${MORVA_BUILD:-$root/build}
out=$build/reference
mkdir -p "$out"
page=$out/morva.html
python3 "$root/tools/reference/reference.py" "$root/include/morva.h" "$page"

# What the compiler declares: one "name parameters" line per function of namespace Morva.
clang++ -x c++ -std=c++17 -fsyntax-only -Xclang -ast-dump=json "$root/include/morva.h" >"$out/ast.json"
python3 - "$out/ast.json" >"$out/declared.txt" <<'EOF'
import json, sys
def walk(node, inside):
    if node.get("kind") == "NamespaceDecl":
        for child in node.get("inner", []):
            walk(child, inside or node.get("name") == "Morva")
    elif node.get("kind") == "FunctionDecl" and inside and not node.get("isImplicit"):
        parameters = [c for c in node.get("inner", []) if c.get("kind") == "ParmVarDecl"]
        print(node["name"], len(parameters))
for child in json.load(open(sys.argv[1])).get("inner", []):
    walk(child, False)
EOF

# The page as Chromium has it after its script ran, a screenshot, and what Chromium reported.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --user-data-dir="$profile" --enable-logging=stderr --v=0)
[ "$(id -u)" != 0 ] || flags+=(--no-sandbox)
timeout 120 chromium "${flags[@]}" --dump-dom "file://$page" >"$out/dom.html" 2>"$out/chromium.log"
timeout 120 chromium "${flags[@]}" --window-size=1400,1800 --screenshot="$out/morva.png" "file://$page" \
  >/dev/null 2>>"$out/chromium.log"

python3 - "$out/dom.html" "$out/declared.txt" "$out/chromium.log" <<'EOF'
import collections, html.parser, sys
class Rows(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.functions, self.ready = collections.Counter(), None
    def handle_starttag(self, tag, attributes):
        a = dict(attributes)
        if tag == "body":
            self.ready = a.get("data-ready")
        if tag == "tr" and a.get("data-kind") == "function":
            self.functions[(a.get("data-name"), int(a.get("data-params", -1)))] += 1
rows = Rows()
rows.feed(open(sys.argv[1], encoding="utf-8").read())
declared = collections.Counter(tuple([n, int(p)]) for n, p in (line.split() for line in open(sys.argv[2])))
problems = []
for (name, params), count in sorted((declared - rows.functions).items()):
    problems.append("the page lacks %s with %d parameters" % (name, params) + (" (%d times)" % count if count > 1 else ""))
for (name, params), count in sorted((rows.functions - declared).items()):
    problems.append("the page lists %s with %d parameters, which the header does not declare" % (name, params))
if not declared:
    problems.append("the compiler found no function in the header")
if rows.ready != str(sum(rows.functions.values())):
    problems.append("the page's script did not run to its end (data-ready=%r)" % rows.ready)
console = [line.strip() for line in open(sys.argv[3], errors="replace") if ":CONSOLE" in line]
problems += ["Chromium: " + line for line in console]
for p in problems:
    print("reference:", p, file=sys.stderr)
if problems:
    sys.exit(1)
print("reference: %d functions, as the header declares them; Chromium rendered the page without a message"
      % sum(declared.values()))
EOF
colours=$(convert "$out/morva.png" -format %k info:)
if [ "$colours" -lt 16 ]; then
  echo "reference: the screenshot of the page is blank ($colours colours)" >&2
  exit 1
fi
echo "reference: $page (screenshot $out/morva.png)"
