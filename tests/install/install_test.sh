#!/usr/bin/env bash
# The installed game: cmake --install to a temporary prefix, the prefix moved elsewhere, the game run
# headless from another folder. It must play, and read the assets installed with it: beside itself
# first, then the prefix's share/trundlo, with --assets over both.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/installed" >/dev/null
mv "$tmp/installed" "$tmp/moved"
prefix=$tmp/moved
game=$prefix/bin/trundlo
[ -x "$game" ] && [ -x "$prefix/bin/trundlo-wallet" ] && [ -x "$prefix/bin/zinnets-example" ] ||
    fail "the programs are not in $prefix/bin"
[ -f "$prefix/share/trundlo/world.json" ] && [ -f "$prefix/share/trundlo/fonts/DejaVuSans.ttf" ] ||
    fail "the assets are not in $prefix/share/trundlo"
cp -r "$prefix/share/trundlo" "$tmp/good"
cd /

run() { "$game" --headless --max-frames 120 --summary --data "$tmp/data" "$@" >"$tmp/out" 2>"$tmp/err"; }
refused_naming() {
    local file=$1
    shift
    if run "$@"; then fail "started on a broken $file"; fi
    grep -qF "$file: expected an object, found a list" "$tmp/err" || fail "no message naming $file: $(cat "$tmp/err")"
}

run || fail "the installed game did not run: $(cat "$tmp/err")"
grep -q '"frames":120' "$tmp/out" || fail "no summary of 120 frames: $(cat "$tmp/out")"

# An assets folder beside the program comes first.
cp -r "$tmp/good" "$prefix/bin/assets"
echo '[]' >"$prefix/bin/assets/game.json"
refused_naming "$prefix/bin/assets/game.json"
rm -rf "$prefix/bin/assets"

# Then the prefix's share/trundlo, never the source tree.
echo '[]' >"$prefix/share/trundlo/game.json"
refused_naming "$prefix/share/trundlo/game.json"

# --assets goes over both.
run --assets "$tmp/good" || fail "--assets with good assets did not run: $(cat "$tmp/err")"
echo "install_test: ok"
