#!/usr/bin/env bash
# Checks every #include "<folder>/..." of the source tree against the layers
# of docs/architecture.md ("Layers"): a folder includes its own headers, those
# of lower layers and platform/, and the upward exceptions listed there;
# platform/ includes only platform/; the folders marked "*" (test support,
# benchmarks, fuzzers) include anything, and test sources of any folder
# (*_test.cpp, *_test_util.h) include the test support of testing/. cmake/
# holds build support only and is not checked. Both the table and the exceptions are
# read from docs/architecture.md, so the document stays the one source.
# Prints every violation with file, line and rule and exits 1; `make test`
# runs it before it builds.
set -euo pipefail
cd "$(dirname "$0")/.."

doc=docs/architecture.md
mapfile -t files < <(find . \( -path './build*' -o -path './cmake' -o -name '.*' -a ! -name '.' \) -prune -o \
                          -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) \
                          -print | sed 's|^\./||' | sort)

awk -v doc="$doc" '
  # --- the layer table and the exceptions of docs/architecture.md ----------
  FILENAME == doc {
    if ($0 ~ /^## /) { in_layers = ($0 ~ /^## Layers/); next }
    if (!in_layers || $0 !~ /^    [^ ]/) next
    if ($0 ~ /^    [a-z_]+\/ -> [a-z_]+\//) { allowed[$1 " " $3] = 1; next }
    if ($1 !~ /^([0-9]+,?|\*)$/) next
    layer = $1; sub(/,$/, "", layer)
    i = 2
    while (i <= NF && $i ~ /^[0-9]+,?$/) i++
    for (; i <= NF && $i ~ /^[a-z_]+\/$/; i++) level[$i] = layer
    next
  }
  FNR == 1 {
    if (length(level) == 0) { print doc ": no layer table found under \"## Layers\"" > "/dev/stderr"; exit 2 }
    top = FILENAME; sub(/\/.*/, "/", top)
    if (!(top in level)) {
      print FILENAME ": folder " top " has no layer in " doc " (\"Layers\"); add it there" > "/dev/stderr"
      bad++
    }
  }
  /^[ \t]*#[ \t]*include[ \t]*["<][a-z_]+\// {
    path = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", path)
    sub(/[">].*$/, "", path)
    target = path; sub(/\/.*/, "/", target)
    if (!(target in level) || !(top in level) || target == top || level[top] == "*") next
    if (target == "testing/" && FILENAME ~ /_test\.cpp$|_test_util\.h$/) next
    if (top == "platform/") {
      rule = "platform/ includes only platform/"
    } else if (target == "platform/" || (level[target] != "*" && level[target] + 0 < level[top] + 0)) {
      next
    } else if ((top " " target) in allowed) {
      next
    } else {
      what = (level[target] == "*") ? "for tests, benchmarks and fuzzers only" : "layer " level[target]
      rule = top " (layer " level[top] ") includes only lower layers and platform/; " target " is " what \
             " and not one of the named exceptions"
    }
    printf "%s:%d: #include \"%s\": %s (see \"Layers\" in %s)\n", FILENAME, FNR, path, rule, doc > "/dev/stderr"
    bad++
  }
  END {
    if (bad) { printf "include-layer check: %d violation(s)\n", bad > "/dev/stderr"; exit 1 }
  }
' "$doc" "${files[@]}"
