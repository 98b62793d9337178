#!/usr/bin/env bash
# Checks every include of the tree against the rules in LAYERS: which
# top-level folders each folder's product code and tests may include, no
# test header or simulated printer in product code, and a rule for every
# folder that holds sources. The tree's root is on the include path, so an
# include in angle brackets reaches its folders as a quoted one does: both
# forms are read. Prints each violation as file:line and exits 1
# when there is one.
#   scripts/check-layers.sh [ROOT]     (default: the repository holding this script)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

[ -f LAYERS ] || { echo "check-layers: no LAYERS file in $root" >&2; exit 2; }

# Source files with their includes: "file:line:#include \"path\"" or "...<path>".
# Build trees and hidden folders are not part of the source.
includes=$(find . \( -path './.*' -o -path './build*' \) -prune -o -path './*/*' -type f \
    \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) -print0 |
  xargs -0 grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' || true)
folders=$(find . \( -path './.*' -o -path './build*' \) -prune -o -path './*/*' -type f \
    \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) -print |
  cut -d/ -f2 | sort -u)

awk -v folders="$folders" '
  # LAYERS: "folder: product roots | test roots"
  FNR == NR {
    sub(/#.*/, "")
    if ($0 !~ /:/) next
    folder = $0; sub(/:.*/, "", folder); gsub(/[[:space:]]/, "", folder)
    rest = $0; sub(/^[^:]*:/, "", rest)
    product = rest; tests = ""
    if (index(rest, "|")) { product = substr(rest, 1, index(rest, "|") - 1); tests = substr(rest, index(rest, "|") + 1) }
    known[folder] = 1
    allowed[folder, folder] = 1
    n = split(product, p, /[[:space:]]+/); for (i = 1; i <= n; i++) if (p[i] != "") allowed[folder, p[i]] = 1
    n = split(tests, t, /[[:space:]]+/); for (i = 1; i <= n; i++) if (t[i] != "") test_allowed[folder, t[i]] = 1
    next
  }
  {
    # ./folder/.../file.cpp:12:#include "root/path.h" (or <root/path.h>)
    file = $0; sub(/:[0-9]+:.*/, "", file); sub(/^\.\//, "", file)
    line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
    path = $0; sub(/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/, "", path); sub(/[">].*/, "", path)
    folder = file; sub(/\/.*/, "", folder)
    target = path; sub(/\/.*/, "", target)
    if (path !~ /\//) next                       # a header beside the file
    if (!(target in roots)) next                 # not a folder of this tree (system or toolkit header)
    is_test = (file ~ /(^|\/)(tests|testing)\//)
    where = file ":" line ": "
    if (!(folder in known)) { next }
    if (!((folder, target) in allowed) && !(is_test && (folder, target) in test_allowed)) {
      print where "\"" path "\": " folder (is_test ? " tests" : "") " may not include " target "/ (LAYERS)"; bad = 1
    }
    if (!is_test && folder != "bench" && folder != "sim" && target == "sim") {
      print where "\"" path "\": product code does not include the simulated printer"; bad = 1
    }
    if (!is_test && folder != "bench" && path ~ /(^|\/)(tests|testing)\//) {
      print where "\"" path "\": product code does not include test helpers"; bad = 1
    }
  }
  BEGIN {
    n = split(folders, f, "\n")
    for (i = 1; i <= n; i++) if (f[i] != "") roots[f[i]] = 1
  }
  END {
    for (r in roots) if (!(r in known)) { print r "/: holds sources but has no line in LAYERS"; bad = 1 }
    exit bad
  }
' LAYERS - <<<"$includes"
