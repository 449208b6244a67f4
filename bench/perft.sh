#!/usr/bin/env bash
# Perft throughput through the engine binary: prints leaves, milliseconds and leaves
# per second for the standard positions. Figures only; it never fails on speed.
set -euo pipefail
engine=${1:-build/vexilo}
run() {
    local setup=$1 depth=$2
    local out
    out=$(printf 'uci\n%s\nperft %s\nquit\n' "$setup" "$depth" | "$engine")
    local leaves ms
    leaves=$(sed -n 's/^Perft value is //p' <<<"$out")
    ms=$(sed -n 's/^millis seconds taken is //p' <<<"$out")
    local rate=$(( ms > 0 ? leaves * 1000 / ms : 0 ))
    printf '%-90s depth %s: %12s leaves %7s ms %12s leaves/s\n' "$setup" "$depth" "$leaves" "$ms" "$rate"
}
run "position startpos" 6
run "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 5
