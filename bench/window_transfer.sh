#!/usr/bin/env bash
# Puts the main window's downloads beside glimra-cli and lftp in one run:
# a 1 GiB file of random bytes and a folder of 1000 files of 4 KiB from
# vsftpd on 127.0.0.1, the server pinned to CPU 0 and the clients to CPU 1,
# clients taking turns, the median of 5 rounds after a warm-up. Run by hand,
# as root:
#
#   bench/window_transfer.sh              # builds Release programs in build-bench
#   ROUNDS=3 bench/window_transfer.sh
#   BUILD_DIR=/path bench/window_transfer.sh
#
# The window (bench_window_transfer, offscreen) connects, lets the remote
# pane list the server, selects the file or folder and presses the download
# button; it reports the seconds from the connect to the end of the
# download. glimra-cli and lftp are timed from start to exit.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${ROUNDS:-5}
server_cpu=0
client_cpu=1
file_count=1000

bench_name=window_transfer.sh
source "$repo/bench/common.sh"
require_pinned_vsftpd
install_missing lftp

# SKIP_BUILD=1 takes the programs as they are in BUILD_DIR.
[ -z "${SKIP_BUILD:-}" ] && build_release glimra-cli bench_window_transfer
cli=$build/src/cli/glimra-cli
window=$build/bench/bench_window_transfer

make_work_folder

root=$work/root
mkdir -p "$root/files" "$work/down"
echo "Writing 1 GiB and $file_count files of 4 KiB of random bytes"
head -c 1G /dev/urandom >"$root/big.bin"
for i in $(seq -w 1 "$file_count"); do head -c 4096 /dev/urandom >"$root/files/f$i.dat"; done
start_vsftpd "$root"

lftp_login="-u ftp,glimra -p $port 127.0.0.1"
down=$work/down
# Each case prints its seconds; the window reports its own.
declare -A cases=(
  [window_get]="$window 127.0.0.1 $port ftp glimra big.bin $down"
  [cli_get]="$cli ftp://ftp:glimra@127.0.0.1:$port/ get big.bin $down/cli.bin"
  [lftp_get]="lftp -e '$lftp_prefix get big.bin -o $down/lftp.bin; quit' $lftp_login"
  [window_mirror]="$window 127.0.0.1 $port ftp glimra files $down 1"
  [cli_mirror]="$cli ftp://ftp:glimra@127.0.0.1:$port/ get -r --parallel 1 files $down/files"
  [lftp_mirror]="lftp -e '$lftp_prefix mirror --parallel=1 files $down/files; quit' $lftp_login"
  [window_mirror_4]="$window 127.0.0.1 $port ftp glimra files $down 4"
  [cli_mirror_4]="$cli ftp://ftp:glimra@127.0.0.1:$port/ get -r --parallel 4 files $down/files"
  [lftp_mirror_4]="lftp -e '$lftp_prefix mirror --parallel=4 files $down/files; quit' $lftp_login"
)
order=(window_get cli_get lftp_get window_mirror cli_mirror lftp_mirror window_mirror_4 cli_mirror_4 lftp_mirror_4)
# Leave out what is not wanted this time (CASES="window_mirror lftp_mirror ...").
[ -n "${CASES:-}" ] && read -ra order <<<"$CASES"
declare -A samples=()

run_case() {
  local name=$1 start end out
  sync
  start=$EPOCHREALTIME
  out=$(nice -n -10 taskset -c "$client_cpu" bash -c "${cases[$name]}" 2>"$work/client.err") ||
    die "$name failed: $(cat "$work/client.err")"
  end=$EPOCHREALTIME
  rm -rf "${down:?}"/*
  if [[ $name == window_* ]]; then echo "$out"; else seconds_between "$start" "$end"; fi
}

run_rounds s

rate() { awk -v s="$1" 'BEGIN { printf "%.0f", 1024 / s }'; }

show_get() {
  local w c l
  w=$(median window_get) c=$(median cli_get) l=$(median lftp_get)
  echo "  1 GiB to disk, MiB/s   window $(rate "$w")  glimra-cli $(rate "$c")  lftp $(rate "$l")  window/glimra-cli $(ratio "$c" "$w")  window/lftp $(ratio "$l" "$w")"
}
show_mirror() {
  local suffix=$1 connections=$2 w c l
  w=$(median "window_mirror$suffix") c=$(median "cli_mirror$suffix") l=$(median "lftp_mirror$suffix")
  echo "  $file_count files of 4 KiB, $connections connection(s), s  window $w  glimra-cli $c  lftp mirror $l  lftp/window $(ratio "$l" "$w")  lftp/glimra-cli $(ratio "$l" "$c")"
}
echo
echo "Median of $rounds rounds (vsftpd on CPU $server_cpu, clients on CPU $client_cpu):"
[ -n "${samples[window_get]:-}" ] && show_get
[ -n "${samples[window_mirror]:-}" ] && show_mirror "" 1
[ -n "${samples[window_mirror_4]:-}" ] && show_mirror _4 4
exit 0
