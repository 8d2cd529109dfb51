#!/usr/bin/env bash
# tel-geo-serve under wrk on the loopback, on one thread against one nginx
# worker, wrk on the other core:
#   1. single-number GET requests on kept-alive connections: requests a
#      second and the 99th percentile of latency, against nginx-light
#      (Debian's) serving a static file of 200 bytes from a configuration of
#      its own on a loopback port;
#   2. POST requests of 10,000 numbers each: numbers a second, against
#      tel-geo-batch --json on 1,000,000 numbers with its output read
#      through a pipe (the median of five runs);
#   3. resident memory over SECONDS of mixed load (GETs that rotate through
#      more lists of fields than the server keeps renderings of, with time
#      fields at fixed instants and at the moment, and POSTs of 10,000
#      numbers): the peak, from /proc (target: at most 64 MiB).
# Needs wrk and nginx-light (apt-get install wrk nginx-light); nginx runs as
# this script's child, not as the system's service.
#   bash bench/serve_bench.sh [SECONDS] [THREADS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
threads=${2:-1}
build="build-bench-serve"
readonly kMemoryTargetKiB=65536
for tool in wrk nginx; do
  command -v "$tool" >/dev/null || { echo "serve_bench: $tool is missing (apt-get install wrk nginx-light)" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELGEO_TESTS=OFF -DTELGEO_PYTHON=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tel-geo-serve tel-geo-batch tel-geo-data >/dev/null
tools=$(cd "$build" && pwd)
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# --- the server -------------------------------------------------------------
"$tools/tel-geo-serve" -d "$tools" -q --listen 127.0.0.1:0 --threads "$threads" 2>"$work/serve.log" &
serve=$!
pids+=("$serve")
for _ in $(seq 100); do grep -qs "at http://" "$work/serve.log" && break; sleep 0.1; done
serve_url=$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$work/serve.log")
[[ -n $serve_url ]] || { cat "$work/serve.log" >&2; exit 1; }

# --- nginx, a static file of 200 bytes ---------------------------------------
nginx_port=$(free_port)
mkdir -p "$work/nginx/html" "$work/nginx/logs"
head -c 200 /dev/zero | tr '\0' 'x' >"$work/nginx/html/static.txt"
chmod -R a+rX "$work"
cat >"$work/nginx/nginx.conf" <<NGINX
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx/html;
  }
}
NGINX
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>>"$work/nginx/logs/error.log" &
pids+=("$!")
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$nginx_port/static.txt" >/dev/null && break
  sleep 0.1
done

# wrk's requests a second and 99th percentile, from its --latency output.
figures() { awk '/Requests\/sec/ {rate = $2} / 99%/ {p99 = $2} /Non-2xx/ {bad = $NF}
                 END {printf "%s requests/s, p99 %s%s", rate, p99, bad ? ", " bad " not 2xx" : ""}'; }

echo "== 1. single-number GET, kept alive (wrk -t1 -c32 -d10s; server threads: $threads)"
number_path="/v1/numbers/%28212%29%20555-0100"
curl -s "$serve_url$number_path"
echo
for round in 1 2; do
  echo "round $round: tel-geo-serve $(wrk -t1 -c32 -d10s --latency "$serve_url$number_path" | figures)"
  echo "round $round: nginx static  $(wrk -t1 -c32 -d10s --latency "http://127.0.0.1:$nginx_port/static.txt" | figures)"
done

echo "== 2. POST of 10,000 numbers (wrk -t1 -c2 -d10s) against tel-geo-batch --json on 1,000,000"
/usr/bin/python3 bench/written_numbers.py data/nanp.csv "$work/numbers.txt" 1000000
head -n 10000 "$work/numbers.txt" >"$work/post.txt"
cat >"$work/post.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "text/plain"
local file = io.open("$work/post.txt", "rb")
wrk.body = file:read("*a")
file:close()
LUA
# The batch's time: the median of five runs, its output read through a pipe.
batch_seconds() {
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$tools/tel-geo-batch" -d "$tools" --json -q <"$work/numbers.txt" | cat >/dev/null
    echo $(($(date +%s%N) - start))
  done | sort -n | sed -n 3p | awk '{printf "%.3f", $1 / 1e9}'
}
for round in 1 2; do
  rate=$(wrk -t1 -c2 -d10s --latency -s "$work/post.lua" "$serve_url/v1/numbers" |
         awk '/Requests\/sec/ {print $2}')
  awk -v rate="$rate" -v seconds="$(batch_seconds)" -v round="$round" 'BEGIN {
    served = rate * 10000; batch = 1000000 / seconds
    printf "round %d: tel-geo-serve %.0f numbers/s (%.1f requests/s); tel-geo-batch %.0f numbers/s (%.3f s); ratio %.2f\n",
           round, served, rate, batch, seconds, served / batch }'
done

echo "== 3. resident memory over ${seconds} s of mixed load"
cat >"$work/mixed.lua" <<'LUA'
-- More lists of fields than the server keeps renderings of, some at a
-- fixed instant and some at the moment, on numbers that change.
local lists = {"place", "place,code", "number,e164", "time_zone,kind", "status", "country,code",
               "e164,place,code,status", "zone_source", "callable,local_time&at=2026-12-14T13:30:00Z",
               "utc_offset&at=1797255000", "callable_from,callable_until", "number,place,callable"}
local counter = 0
request = function()
  counter = counter + 1
  local path = string.format("/v1/numbers/212555%04d?fields=%s", counter % 10000, lists[counter % #lists + 1])
  return wrk.format("GET", path)
end
LUA
wrk -t1 -c16 -d"${seconds}s" -s "$work/mixed.lua" "$serve_url" >"$work/mixed.out" &
get_load=$!
wrk -t1 -c2 -d"${seconds}s" -s "$work/post.lua" "$serve_url/v1/numbers" >"$work/post.out" &
post_load=$!
largest=0
while kill -0 "$get_load" 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$serve/status")
  ((rss > largest)) && largest=$rss
  sleep 1
done
wait "$get_load" "$post_load"
peak=$(awk '/^VmHWM/ {print $2}' "/proc/$serve/status")
echo "GETs: $(awk '/Requests\/sec/ {print $2}' "$work/mixed.out") requests/s;" \
     "POSTs: $(awk '/Requests\/sec/ {print $2}' "$work/post.out") requests/s"
echo "resident memory: largest sampled $((largest / 1024)) MiB, peak (VmHWM) $((peak / 1024)) MiB" \
     "(target at most $((kMemoryTargetKiB / 1024)) MiB)"
metrics=$(curl -s "$serve_url/metrics")
grep -E '^telgeo_http_requests_total' <<<"$metrics"
if ((peak > kMemoryTargetKiB)); then
  echo "serve_bench: peak memory over the target" >&2
  exit 1
fi
