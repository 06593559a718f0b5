#!/usr/bin/env bash
# One board, one state: a service and a sysop of one group, each with the
# environment it runs in (the service's as its unit gives it, the sysop's
# as a login does) and one configuration naming the state place, keep one
# history. A message sent from the terminal is on the web's /history, one
# sent from the web in the terminal's --history; what they make is the
# group's (the place 2770, the database and its journal files 0660, the
# token 0640). As root the
# two are users of a group the test makes; otherwise they are the test's
# own user, and the modes are checked.
# Arguments: the program, the demo writer.
set -euo pipefail
quillomatic=$1 demo=$2
command -v curl >/dev/null || { echo "shared_state_test: skipped, curl is not installed"; exit 77; }
dir=$(mktemp -d)
chmod 755 "$dir"
service=qmsvc$$ sysop=qmsys$$ group=qmgrp$$
as_root=$([[ $(id -u) -eq 0 ]] && command -v useradd >/dev/null && echo yes || true)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  if [[ -n $as_root ]]; then
    userdel "$service" 2>/dev/null || true
    userdel "$sysop" 2>/dev/null || true
    groupdel "$group" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
problem() { echo "shared_state_test: $*" >&2; exit 1; }

"$demo" "$dir/board" >/dev/null
cat >"$dir/quillomatic.conf" <<EOF
$("$demo" --env "$dir/board")
QUILLO_STATE=$dir/state
EOF
chmod 644 "$dir/quillomatic.conf"
if [[ -n $as_root ]]; then
  groupadd "$group"
  useradd --no-create-home --gid "$group" --shell /usr/sbin/nologin "$service"
  useradd --no-create-home --groups "$group" --shell /bin/sh "$sysop"
  chgrp "$group" "$dir/board/ra/nodemsg" && chmod 2775 "$dir/board/ra/nodemsg"
  # Where the service may make the state place itself.
  chgrp "$group" "$dir" && chmod 775 "$dir"
  # The build tree may be private: each runs a copy of the program.
  install -m 755 "$quillomatic" "$dir/quillomatic"
  quillomatic=$dir/quillomatic
else
  service=$(id -un) sysop=$(id -un) group=$(id -gn)
fi
# Only what a login or a unit gives, and the one configuration.
run_as() {
  local who=$1
  shift
  local start=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent USER="$who" LOGNAME="$who" LANG=C.UTF-8
    QUILLO_SYSTEM_CONFIG="$dir/quillomatic.conf" "$@")
  if [[ -n $as_root ]]; then
    setpriv --reuid="$who" --regid="$(id -g "$who")" --init-groups -- "${start[@]}"
  else
    "${start[@]}"
  fi
}

# The service first, with the umask its unit sets: it makes the state
# place, shared, and the token in it.
if [[ -n $as_root ]]; then
  setpriv --reuid="$service" --regid="$group" --init-groups -- env -i PATH=/usr/bin:/bin HOME=/nonexistent \
    USER="$service" LANG=C.UTF-8 QUILLO_SYSTEM_CONFIG="$dir/quillomatic.conf" \
    sh -c "umask 0007; exec '$quillomatic' --serve=127.0.0.1:0" </dev/null 2>"$dir/serve.log" &
else
  env -i PATH=/usr/bin:/bin HOME=/nonexistent LANG=C.UTF-8 QUILLO_SYSTEM_CONFIG="$dir/quillomatic.conf" \
    sh -c "umask 0007; exec '$quillomatic' --serve=127.0.0.1:0" </dev/null 2>"$dir/serve.log" &
fi
server=$!
for _ in $(seq 100); do grep -q '^quillomatic: serving ' "$dir/serve.log" && break; sleep 0.1; done
url=$(sed -n 's|^quillomatic: serving \(http://[^ ;]*\)/.*|\1|p' "$dir/serve.log")
[[ -n $url ]] || { cat "$dir/serve.log" >&2; problem "the service did not start"; }
modes() { stat -c '%a %G' "$@"; }
[[ $(modes "$dir/state") == "2770 $group" ]] || problem "the state place is $(modes "$dir/state"), not 2770 $group"
[[ $(modes "$dir/state/token") == "640 $group" ]] || problem "the token is $(modes "$dir/state/token"), not 640 $group"

# The sysop, with a umask that would keep the group out of a new file.
echo "from the terminal" >"$dir/message.txt" && chmod 644 "$dir/message.txt"
run_as "$sysop" sh -c "umask 022; exec '$quillomatic' --send=1 '$dir/message.txt'" >"$dir/send.log" 2>&1 ||
  { cat "$dir/send.log" >&2; problem "the sysop's send failed"; }
for file in board.db board.db-wal board.db-shm; do
  [[ $(modes "$dir/state/$file") == "660 $group" ]] ||
    problem "the history's $file is $(modes "$dir/state/$file"), not 660 $group"
done
token=$(run_as "$sysop" cat "$dir/state/token") || problem "the sysop cannot read the token"
curl -sf -H "Authorization: Bearer $token" "$url/api/history" | grep -q 'from the terminal' ||
  problem "the web's /history lacks the terminal's message"
curl -sf -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d '{"nodes":"2","text":"from the web"}' "$url/api/send" >/dev/null || problem "the web's send failed"
run_as "$sysop" "$quillomatic" --history | grep -q 'from the web' || problem "the terminal's --history lacks the web's message"
# Both recorded in the one database, which stays the group's.
[[ $(modes "$dir/state/board.db") == "660 $group" ]] || problem "the history is no longer the group's"
echo "the service ($service) and the sysop ($sysop) of group $group share one state"
