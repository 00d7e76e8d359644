#!/usr/bin/env bash
# Benchmarks the data service on loopback: GET /api/employees with 2,000 records,
# GET /api/finance with 25,000 records, POST /api/sync/finance with 500 records, GET
# /api/schedules with 66,000 cells (1 and 8 clients) and one month's schedule export; 8
# concurrent clients unless said, requests per second and p50/p99 latency. Uses a fresh temporary data folder; builds
# the service when needed.
#   service/bench/run.sh [--clients N] [--seconds S]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${NORVALE_BENCH_BUILD_DIR:-$root/build-bench}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNORVALE_DESKTOP=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target norvale-data-service norvale-service-bench >/dev/null

data="$(mktemp -d)"
out="$data/service.out"
password="bench-$(date +%s)"
NORVALE_OWNER_PASSWORD="$password" "$build/service/norvale-data-service" --port 0 --data "$data" >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$data"' EXIT

port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the data service did not start:" >&2; cat "$out" >&2; exit 1; }

"$build/service/norvale-service-bench" "$port" "$password" --clients 8 "$@"
