#!/usr/bin/env bash
# Fails when a C++ file of the work tree (tracked, or new and not ignored) differs from what
# clang-format makes of it with the project's .clang-format, and names the files.
set -euo pipefail
cd "$1"
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing; scripts/setup.sh --tests installs it (as root)" >&2
  exit 1
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "not a git work tree: no list of the project's files to check"
  exit 77
fi
files=()
while IFS= read -r -d '' file; do
  [[ -f "$file" ]] && files+=("$file")  # a file deleted but not yet removed from the index
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
differing=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || differing+=("$file")
done
if ((${#differing[@]})); then
  echo "${#differing[@]} files differ from clang-format's output; clang-format -i formats them:"
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
echo "all ${#files[@]} C++ files as clang-format writes them"
