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

die() { echo "transfer.sh: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "vsftpd needs root to change to its login user; run as root"
[ "$(nproc)" -ge 2 ] || die "needs two CPUs (server and clients pinned apart)"
[ -x /usr/sbin/vsftpd ] || die "vsftpd is missing (scripts/install-deps.sh installs it)"
grep -q pam_rootok /etc/pam.d/runuser 2>/dev/null || die "the PAM service runuser with pam_rootok is missing"
id ftp >/dev/null 2>&1 || die "there is no user ftp for vsftpd's logins"

install_missing() {
  local missing=()
  for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installiere: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
install_missing lftp curl

echo "Building glimra-cli and bench_listing_parse (Release) in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMRA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target glimra-cli bench_listing_parse -j2 >/dev/null
cli=$build/src/cli/glimra-cli

# --- the server ---------------------------------------------------------------

work=$(mktemp -d /var/tmp/glimra-bench.XXXXXX)
chmod 755 "$work"
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

root=$work/root
mkdir -p "$root/up" "$work/empty" "$work/down"
echo "Writing $size_mib MiB of random bytes"
head -c "${size_mib}M" /dev/urandom >"$root/big.bin"
cp "$root/big.bin" "$work/source.bin"
chown -R ftp:ftp "$root"

port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
background=NO
listen_address=127.0.0.1
listen_port=$port
seccomp_sandbox=NO
secure_chroot_dir=$work/empty
anonymous_enable=NO
local_enable=YES
pam_service_name=runuser
check_shell=NO
chroot_local_user=YES
allow_writeable_chroot=YES
local_root=$root
write_enable=YES
local_umask=022
connect_from_port_20=NO
delay_failed_login=0
dirmessage_enable=NO
xferlog_enable=NO
EOF
nice -n -10 taskset -c "$server_cpu" /usr/sbin/vsftpd "$work/vsftpd.conf" &
server_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
kill -0 "$server_pid" 2>/dev/null || die "vsftpd did not start"

url="ftp://ftp:glimra@127.0.0.1:$port"
lftp_prefix="set ftp:ssl-allow no; set ftp:passive-mode on; set xfer:clobber on;"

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

echo "Load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 0 "$rounds"); do
  line=""
  for name in "${order[@]}"; do
    rate=$(run_case "$name")
    [ "$round" -gt 0 ] && samples[$name]+="$rate "
    line+=" $name=$rate"
  done
  [ "$round" -eq 0 ] && echo "warm-up:$line" || echo "round $round:$line"
done
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { tr ' ' '\n' <<<"${samples[$1]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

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
