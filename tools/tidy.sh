#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy, tests/.clang-tidy) over every file of src/, tests/ and bench/ that
# the release build compiles, and fails on any finding: tools/tidy.sh
set -euo pipefail
cd "$(dirname "$0")/.."

db=build/release
if [ ! -f "$db/compile_commands.json" ]; then
    echo "tidy.sh: no $db/compile_commands.json; build the release preset first" >&2
    exit 1
fi
runner=""
for candidate in run-clang-tidy run-clang-tidy-14; do
    if command -v "$candidate" >/dev/null; then runner=$candidate; break; fi
done
if [ -z "$runner" ]; then
    echo "tidy.sh: clang-tidy is needed (apt-get install clang-tidy)" >&2
    exit 1
fi

log=build/tidy.log
if "$runner" -p "$db" -j "$(nproc)" -quiet "$PWD/(src|tests|bench)/" >"$log" 2>&1; then
    echo "tidy.sh: clean"
    exit 0
fi
# Only the findings, once each; the whole output stays in the log.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*: (warning|error): ' | sort -u >&2 || true
echo "tidy.sh: clang-tidy found the problems above (full output in $log)" >&2
exit 1
