#!/usr/bin/env bash
# Writes a scene bundle's manifest.json from the files of its folder:
#   tools/bundle_manifest.sh assets/bundles/night-street NightStreet
# Every file but manifest.json is listed with its size and SHA-256; the scene reads world.json, and
# popups.json and pages.json when the folder has them.
set -euo pipefail
dir=${1:?usage: bundle_manifest.sh BUNDLE_DIR SCENE_NAME}
scene=${2:?usage: bundle_manifest.sh BUNDLE_DIR SCENE_NAME}
name=$(basename "$dir")
roles="\"world\": \"world.json\""
for role in popups pages; do
    [ -f "$dir/$role.json" ] && roles+=", \"$role\": \"$role.json\""
done
files=()
for f in "$dir"/*; do
    base=$(basename "$f")
    [ "$base" = manifest.json ] && continue
    size=$(stat -c %s "$f")
    sha=$(sha256sum "$f" | cut -d' ' -f1)
    files+=("    {\"name\": \"$base\", \"size\": $size, \"sha256\": \"$sha\"}")
done
{
    echo "{"
    echo "  \"bundle\": \"$name\","
    echo "  \"scenes\": [{\"name\": \"$scene\", $roles}],"
    echo "  \"files\": ["
    (IFS=$'\n'; echo "${files[*]}" | sed '$!s/$/,/')
    echo "  ]"
    echo "}"
} > "$dir/manifest.json"
