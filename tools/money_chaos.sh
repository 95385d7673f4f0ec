#!/usr/bin/env bash
# Kills the game with SIGKILL at a random moment while it buys nine Zinnet packs through the shop,
# starts it once more normally on the same data, and reconciles the store's purchases (through
# `trundlo --ledger`) against the wallet's own ledger (wallet.db): every pack the store charged is
# credited exactly once and in its size, nothing is credited that was not charged, nothing is left
# pending and no pack is left unconsumed.
#
#   tools/money_chaos.sh [--trials N] [--trundlo PATH] [--longest SECONDS] [--keep]
#
# Prints one line per trial and a summary; exits 1 when any trial does not reconcile. --keep leaves
# the data folders of failed trials for a look.
set -euo pipefail

trials=20
exe=build/release/src/app/trundlo
longest=2.0
keep=false
while [ $# -gt 0 ]; do
    case "$1" in
        --trials) trials=$2; shift 2 ;;
        --trundlo) exe=$2; shift 2 ;;
        --longest) longest=$2; shift 2 ;;
        --keep) keep=true; shift ;;
        *) echo "usage: $0 [--trials N] [--trundlo PATH] [--longest SECONDS] [--keep]" >&2; exit 2 ;;
    esac
done
for tool in jq sqlite3; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool (apt-get install -y $tool)" >&2; exit 2; }
done
[ -x "$exe" ] || { echo "$0: no game at $exe" >&2; exit 2; }

p=com.calvora.trundlo
packs="$p.smallzinnets,$p.mediumzinnets,$p.largezinnets,$p.smallzinnets,$p.mediumzinnets,$p.largezinnets"
packs="$packs,$p.smallzinnets,$p.mediumzinnets,$p.largezinnets"
sizes='{"com.calvora.trundlo.smallzinnets":100,"com.calvora.trundlo.mediumzinnets":550,"com.calvora.trundlo.largezinnets":1200}'
grant=500

failed=0 charged_total=0 credited_total=0
for trial in $(seq 1 "$trials"); do
    data=$(mktemp -d)
    delay=$(awk -v r="$RANDOM" -v longest="$longest" 'BEGIN { printf "%.3f", r / 32767 * longest }')
    "$exe" --headless --autoplay --skill 0 --seed "$trial" --max-frames 600 --shop "$packs" --data "$data" \
        >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    "$exe" --headless --autoplay --skill 0 --seed "$trial" --max-frames 600 --data "$data" >/dev/null 2>&1 ||
        echo "trial $trial: the normal start failed" >&2
    problems=()
    ledger=$("$exe" --ledger --data "$data") || problems+=("the ledger could not be read")
    ledger=${ledger:-"{}"}
    pending=$(jq '[.store[]? | select(.state != "confirmed")] | length' <<<"$ledger")
    open=$(jq '.journal.open // [] | length' <<<"$ledger")
    unconsumed=$(jq '[.inventory[]?[]? | select(.uses != null)] | length' <<<"$ledger")
    charged=$(jq '.store // [] | length' <<<"$ledger")
    expected=$(jq --argjson sizes "$sizes" '[.store[]? | $sizes[.product]] | add // 0' <<<"$ledger")
    [ "$pending" -eq 0 ] || problems+=("$pending purchases not confirmed")
    [ "$open" -eq 0 ] || problems+=("$open journal entries open")
    [ "$unconsumed" -eq 0 ] || problems+=("$unconsumed packs unconsumed")
    [ "$(jq '.errors // [] | length' <<<"$ledger")" -eq 0 ] || problems+=("ledger errors: $(jq -c .errors <<<"$ledger")")

    wallet="$data/wallet/wallet.db"
    credited=0 awards=0 balance=0 users=0
    if [ -f "$wallet" ]; then
        # The wallet's own word: awards paid, under which keys, and what its users hold.
        awards=$(sqlite3 "$wallet" "SELECT count(*) FROM transactions WHERE kind = 'award'")
        credited=$(sqlite3 "$wallet" "SELECT coalesce(sum(amount), 0) FROM transactions WHERE kind = 'award'")
        balance=$(sqlite3 "$wallet" "SELECT coalesce(sum(zinnets), 0) FROM accounts WHERE user_id IS NOT NULL")
        users=$(sqlite3 "$wallet" "SELECT count(*) FROM users")
        while read -r order product; do
            [ -n "$order" ] || continue
            got=$(sqlite3 "$wallet" "SELECT count(*) || ' ' || coalesce(sum(amount), 0) FROM keyed_awards \
                                     WHERE idempotency_key = 'award:$order'")
            want=$(jq -r --arg product "$product" --argjson sizes "$sizes" -n '$sizes[$product]')
            [ "$got" = "1 $want" ] || problems+=("order $order credited '$got', not once with $want")
        done < <(jq -r '.store[]? | "\(.order) \(.product)"' <<<"$ledger")
        keyed=$(sqlite3 "$wallet" "SELECT count(*) FROM keyed_awards")
        [ "$awards" -eq "$keyed" ] || problems+=("$awards awards, $keyed of them keyed")
    fi
    [ "$credited" -eq "$expected" ] || problems+=("credited $credited for $expected charged")
    [ "$balance" -eq $((grant * users + expected)) ] || problems+=("balance $balance, not $((grant * users + expected))")

    charged_total=$((charged_total + charged))
    credited_total=$((credited_total + awards))
    if [ ${#problems[@]} -eq 0 ]; then
        echo "trial $trial: killed after ${delay}s; $charged packs charged, $awards credited, $credited Zinnets: ok"
        rm -rf "$data"
    else
        failed=$((failed + 1))
        echo "trial $trial: killed after ${delay}s: ${problems[*]}" >&2
        if $keep; then echo "  data kept in $data" >&2; else rm -rf "$data"; fi
    fi
done
echo "$trials trials, $failed failed; $charged_total packs charged, $credited_total credited"
[ "$failed" -eq 0 ]
