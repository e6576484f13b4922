#!/usr/bin/env bash
# Compiler launcher of the clang check (VX_SYNTAX_CHECK, `make clang-check`):
# runs the compile command it is given with -fsyntax-only, so clang parses
# and checks the translation unit (templates instantiated) but generates no
# code, and then leaves an empty file as the object, so that ninja sees the
# step done and repeats it only when a source or header changes (clang still
# writes the dependency file). Warnings are off: the check looks for what
# clang rejects; the gcc build of `make test` keeps its warnings as errors.
set -euo pipefail
out=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  if [ "${args[i]}" = "-o" ]; then out=${args[i + 1]}; fi
done
"$@" -fsyntax-only -w
if [ -n "$out" ]; then : > "$out"; fi
