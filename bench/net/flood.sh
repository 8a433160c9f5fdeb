#!/usr/bin/env bash
# A game server flooding the host with pushes for SECONDS (default 60): prints the longest frame and the
# host's resident set, to check the receive queue's bound and the per-frame delivery budget hold
# (targets: every frame under 50 ms, RSS under 100 MB). Usage: bench/net/flood.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
build="${2:-build}"
velora="$build/app/velora"
data=$(mktemp -d)
out="$data/gameserver.out"
"$velora" gameserver --port 0 >"$out" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$data"' EXIT
for _ in $(seq 100); do grep -q "listening on" "$out" && break; sleep 0.05; done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$out")
[ -n "$port" ] || { echo "the game server did not start" >&2; exit 1; }
"$velora" lua --data "$data/host" --quiet bench/net/flood.lua "$port" "$seconds"
