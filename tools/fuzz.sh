#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang, address and undefined-behaviour
# sanitizers, and runs each for a bounded time: tools/fuzz.sh [SECONDS_PER_TARGET]
# Corpora grow in build/fuzz/corpus-<target> (seeded from fuzz/seeds/<target>); a crash leaves its
# input as build/fuzz/crash-* and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
out=build/fuzz
cxx=${CXX_FUZZ:-}
if [ -z "$cxx" ]; then
    for candidate in clang++ clang++-14; do
        if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
    done
fi
if [ -z "$cxx" ]; then
    echo "fuzz.sh: clang++ is needed (apt-get install clang libclang-rt-14-dev)" >&2
    exit 1
fi
mkdir -p "$out"

flags=(-std=c++20 -O1 -g -Isrc -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -fno-omit-frame-pointer -Wall -Wextra -Wshadow -Werror -DTRUNDLO_ASSETS_DIR="\"$PWD/assets\"")
json=(src/runtime/json/json.cpp src/runtime/json/json_reader.cpp)
log=(src/runtime/log.cpp src/runtime/text.cpp)
declare -A sources=(
    [uri_parser]="fuzz/uri_parser_fuzz.cpp src/wallet/uri_parser.cpp fuzz/engine_stub.cpp"
    [reply_decoders]="fuzz/reply_decoders_fuzz.cpp src/wallet/records.cpp src/wallet/transfer_request.cpp src/runtime/json/json.cpp"
    [html_page]="fuzz/html_page_fuzz.cpp src/runtime/webview/html_page.cpp"
    [asset_files]="fuzz/asset_files_fuzz.cpp src/scenes/world_config.cpp src/scenes/player_tunables.cpp src/scenes/placed_part.cpp
        src/scenes/game_data.cpp src/services/backend/backend_catalog.cpp src/runtime/render/sprites.cpp
        src/runtime/popups/templates.cpp src/runtime/assets.cpp ${log[*]} ${json[*]}"
    [wallet_settings]="fuzz/wallet_settings_fuzz.cpp src/wallet/zinnets_config.cpp src/wallet/environment.cpp
        ${log[*]} ${json[*]}"
    [bundle_manifest]="fuzz/bundle_manifest_fuzz.cpp src/screens/bundle_manifest.cpp ${json[*]}"
    [http_reply]="fuzz/http_reply_fuzz.cpp src/runtime/net/http_status.cpp src/runtime/text.cpp"
    [store_receipts]="fuzz/store_receipts_fuzz.cpp src/bridge/purchase_receipts.cpp
        src/services/backend/backend_rules.cpp src/services/store/receipt_signature.cpp
        src/runtime/files/private_files.cpp ${log[*]} ${json[*]} -lcrypto"
    [sealed_prefs]="fuzz/sealed_prefs_fuzz.cpp src/runtime/prefs_seal.cpp -lcrypto"
    [replay_files]="fuzz/replay_files_fuzz.cpp src/flow/replay_format.cpp src/app/trundlo/ghost_track.cpp -Isrc/app
        src/runtime/json/json.cpp"
    [wallet_service]="fuzz/wallet_service_fuzz.cpp src/services/wallet_emulator/*.cpp src/runtime/sql/*.cpp
        src/runtime/files/private_files.cpp ${log[*]} $(pkg-config --cflags --libs cpp-httplib)
        -lsqlite3 -lcrypto -lpthread"
)

# Build side by side; each target is a handful of files.
pids=()
for target in "${!sources[@]}"; do
    # shellcheck disable=SC2086
    "$cxx" "${flags[@]}" ${sources[$target]} -o "$out/$target" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in uri_parser reply_decoders html_page asset_files wallet_settings bundle_manifest http_reply \
    store_receipts sealed_prefs wallet_service replay_files; do
    corpus="$out/corpus-$target"
    mkdir -p "$corpus"
    cp -n fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true
    echo "fuzz.sh: $target for ${seconds} s"
    (cd "$out" && "./$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "corpus-$target")
done
echo "fuzz.sh: no crashes"
