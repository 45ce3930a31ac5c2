#!/usr/bin/env bash
# Folder downloads from a server 20 ms away: pyftpdlib on 127.0.0.1 takes
# every command 20 ms after it arrived (tests/support/pyftpd_server.py
# --command-delay), serving 200 files of 4 KiB. The main window and
# glimra-cli get -r with 1 and with 4 connections beside lftp mirror
# --parallel=1 and --parallel=4, clients taking turns, the median of 5
# rounds after a warm-up. Run by hand:
#
#   bench/latency.sh                 # builds Release programs in build-bench
#   ROUNDS=3 DELAY_MS=50 bench/latency.sh
#   BUILD_DIR=/path bench/latency.sh
#   SKIP_BUILD=1 BUILD_DIR=build bench/latency.sh   # programs already built there
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${ROUNDS:-5}
delay=${DELAY_MS:-20}
file_count=200

bench_name=latency.sh
source "$repo/bench/common.sh"
install_missing lftp

# SKIP_BUILD=1 takes the programs as they are in BUILD_DIR.
if [ -z "${SKIP_BUILD:-}" ]; then
  build_release glimra-cli bench_window_transfer
fi
cli=$build/src/cli/glimra-cli
window=$build/bench/bench_window_transfer

make_work_folder
root=$work/root
mkdir -p "$root/files" "$work/down"
echo "Writing $file_count files of 4 KiB of random bytes"
for i in $(seq -w 1 "$file_count"); do head -c 4096 /dev/urandom >"$root/files/f$i.dat"; done

/usr/bin/python3 "$repo/tests/support/pyftpd_server.py" --root "$root" --user bench --password glimra \
  --transcript /dev/null --command-delay "$delay" >"$work/port" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.05; done
port=$(awk '/PORT/ { print $2 }' "$work/port")
[ -n "$port" ] || die "pyftpdlib did not start: $(cat "$work/server.log")"

lftp_login="-u bench,glimra -p $port 127.0.0.1"
url="ftp://bench:glimra@127.0.0.1:$port/"
down=$work/down
declare -A cases=(
  [window_1]="$window 127.0.0.1 $port bench glimra files $down 1"
  [window_4]="$window 127.0.0.1 $port bench glimra files $down 4"
  [cli_1]="$cli $url get -r --parallel 1 files $down/files"
  [cli_4]="$cli $url get -r --parallel 4 files $down/files"
  [lftp_1]="lftp -e '$lftp_prefix mirror --parallel=1 files $down/files; quit' $lftp_login"
  [lftp_4]="lftp -e '$lftp_prefix mirror --parallel=4 files $down/files; quit' $lftp_login"
)
order=(window_1 window_4 cli_1 cli_4 lftp_1 lftp_4)
# Leave out what this build cannot run yet (CASES="window_1 lftp_1 ...").
[ -n "${CASES:-}" ] && read -ra order <<<"$CASES"
declare -A samples=()

run_case() {
  local name=$1 start end out
  start=$EPOCHREALTIME
  out=$(bash -c "${cases[$name]}" 2>"$work/client.err") || die "$name failed: $(cat "$work/client.err")"
  end=$EPOCHREALTIME
  local count
  count=$(find "$down" -type f | wc -l)
  [ "$count" -eq "$file_count" ] || die "$name fetched $count files instead of $file_count"
  rm -rf "${down:?}"/*
  if [[ $name == window_* ]]; then echo "$out"; else seconds_between "$start" "$end"; fi
}

run_rounds s

echo
echo "Median of $rounds rounds, $file_count files of 4 KiB, every command taken ${delay} ms late, seconds:"
for name in "${order[@]}"; do echo "  $name $(median "$name")"; done
