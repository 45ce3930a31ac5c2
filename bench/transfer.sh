#!/usr/bin/env bash
# Puts glimra-cli beside lftp and curl in one run: a 1 GiB file of random
# bytes from and to vsftpd on 127.0.0.1, the server pinned to CPU 0 and the
# clients to CPU 1, clients taking turns, the median of 5 rounds after a
# warm-up. Then the listing parser's rate. Run by hand, as root:
#
#   bench/transfer.sh              # builds a Release glimra-cli in build-bench
#   ROUNDS=3 bench/transfer.sh     # fewer rounds
#   BUILD_DIR=/path bench/transfer.sh
#
# Installs lftp and curl when they are missing. Prints MiB/s per client and
# the ratios; figures go into bench/README.md. Server and clients run at
# nice -10, so that other work on the machine disturbs them less; still,
# run it when the machine is otherwise idle (see the load it prints).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${ROUNDS:-5}
server_cpu=0
client_cpu=1
size_mib=1024

bench_name=transfer.sh
source "$repo/bench/common.sh"
require_pinned_vsftpd
install_missing lftp curl

build_release glimra-cli bench_listing_parse
cli=$build/src/cli/glimra-cli

# --- the server ---------------------------------------------------------------

make_work_folder

root=$work/root
mkdir -p "$root/up" "$work/down"
echo "Writing $size_mib MiB of random bytes"
head -c "${size_mib}M" /dev/urandom >"$root/big.bin"
cp "$root/big.bin" "$work/source.bin"
start_vsftpd "$root"

url="ftp://ftp:glimra@127.0.0.1:$port"

# --- the clients ------------------------------------------------------------------

on_client_cpu() { nice -n -10 taskset -c "$client_cpu" "$@" >/dev/null 2>"$work/client.err"; }

# Each case: a name and the command it runs; down_* leave their file in
# $work/down, up_* theirs in $root/up. Both are removed after every run.
declare -A cases=(
  [glimra_null]="$cli $url/ get big.bin /dev/null"
  [lftp_null]="lftp -e '$lftp_prefix get big.bin -o /dev/null; quit' -u ftp,glimra -p $port 127.0.0.1"
  [curl_null]="curl -sS -o /dev/null $url/big.bin"
  [glimra_disk]="$cli $url/ get big.bin $work/down/glimra.bin"
  [lftp_disk]="lftp -e '$lftp_prefix get big.bin -o $work/down/lftp.bin; quit' -u ftp,glimra -p $port 127.0.0.1"
  [curl_disk]="curl -sS -o $work/down/curl.bin $url/big.bin"
  [glimra_up]="$cli $url/ put $work/source.bin up/glimra.bin"
  [curl_up]="curl -sS -T $work/source.bin $url/up/curl.bin"
)
order=(glimra_null lftp_null curl_null glimra_disk lftp_disk curl_disk glimra_up curl_up)
declare -A samples=()

run_case() {
  local name=$1 start end
  sync
  start=$EPOCHREALTIME
  on_client_cpu bash -c "${cases[$name]}" || die "$name failed: $(cat "$work/client.err")"
  end=$EPOCHREALTIME
  rm -f "$work"/down/* "$root"/up/*
  awk -v s="$start" -v e="$end" -v m="$size_mib" 'BEGIN { printf "%.0f", m / (e - s) }'
}

run_rounds ""


echo
echo "Median of $rounds rounds, MiB/s (1 GiB, vsftpd on CPU $server_cpu, clients on CPU $client_cpu):"
for target in null disk; do
  g=$(median "glimra_$target") l=$(median "lftp_$target") c=$(median "curl_$target")
  label=$([ "$target" = null ] && echo "download to /dev/null" || echo "download to disk     ")
  echo "  $label  glimra-cli $g  lftp $l  curl $c  glimra-cli/lftp $(ratio "$g" "$l")  glimra-cli/curl $(ratio "$g" "$c")"
done
g=$(median glimra_up) c=$(median curl_up)
echo "  upload                 glimra-cli $g  curl $c  glimra-cli/curl $(ratio "$g" "$c")"
echo
nice -n -10 taskset -c "$client_cpu" "$build/bench/bench_listing_parse"
