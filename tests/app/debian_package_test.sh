#!/usr/bin/env bash
# cpack -G DEB: the package holds the program, the demo writer, their
# manual pages, the changelog and the copyright file (the MIT licence, in
# Debian's machine-readable form) under /usr and the configuration as a
# conffile, and names its maintainer, section and the packages it depends
# on; lintian, where it is installed, finds no error and no warning in it.
# As root it is installed, its service run and shared with a sysop, and
# removed (see below). Skipped (77) where the
# Debian tools are missing. Arguments: the cpack program, the build folder.
set -euo pipefail
cpack=$1 build=$2
for tool in "$cpack" dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "debian_package_test: skipped, $tool is not installed"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && "$cpack" -G DEB -B "$out" >"$out/cpack.log") || { cat "$out/cpack.log" >&2; exit 1; }
debs=("$out"/quillomatic_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "debian_package_test: no quillomatic_*.deb made" >&2; exit 1; }
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb")
echo "$contents"
for file in ./usr/bin/quillomatic ./usr/bin/quillomatic-demo ./usr/share/man/man1/quillomatic.1.gz \
  ./usr/share/man/man1/quillomatic-demo.1.gz ./usr/share/doc/quillomatic/changelog.gz \
  ./usr/share/doc/quillomatic/copyright ./usr/lib/systemd/system/quillomatic.service ./etc/quillomatic.conf; do
  grep -q " $file\$" <<<"$contents" || { echo "debian_package_test: $file is not in the package" >&2; exit 1; }
done

fail=0
for field in Maintainer Section Description; do
  [[ -n $(dpkg-deb -f "$deb" "$field") ]] || { echo "debian_package_test: no $field" >&2; fail=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libc6 libncursesw6 libstdc++6 adduser; do
  grep -q "\\b$package\\b" <<<"$depends" || { echo "debian_package_test: Depends lacks $package" >&2; fail=1; }
done

# What the package installs runs.
dpkg-deb -x "$deb" "$out/root"
"$out/root/usr/bin/quillomatic" --version </dev/null | grep -q '^quillomatic ' ||
  { echo "debian_package_test: the packaged program does not run" >&2; fail=1; }
# The copyright file is in Debian's machine-readable form: the MIT
# licence, by its Debian name, for every file, with its text.
copyright=$out/root/usr/share/doc/quillomatic/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "debian_package_test: the copyright file is not in the machine-readable format" >&2; fail=1; }
grep -qx 'Files: \*' "$copyright" && grep -qx 'License: Expat' "$copyright" ||
  { echo "debian_package_test: the copyright file says no License: Expat for Files: *" >&2; fail=1; }
grep -qx ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright" ||
  { echo "debian_package_test: the copyright file lacks the licence's text" >&2; fail=1; }
# The changelog speaks of the version the package has.
version=$(dpkg-deb -f "$deb" Version)
zcat "$out/root/usr/share/doc/quillomatic/changelog.gz" | head -1 | grep -q "^quillomatic ($version) " ||
  { echo "debian_package_test: the changelog's first entry is not version $version" >&2; fail=1; }

# dpkg keeps the sysop's configuration through upgrades.
[[ $(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles) == /etc/quillomatic.conf ]] ||
  { echo "debian_package_test: /etc/quillomatic.conf is not a conffile" >&2; fail=1; }

# Info and pedantic tags are advice; errors and warnings are faults.
if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1; then
    grep -v 'running with root privileges' "$out/lintian.log" >&2
    echo "debian_package_test: lintian finds fault with the package" >&2
    fail=1
  fi
else
  echo "debian_package_test: lintian is not installed; the package is not checked by it"
fi
((fail == 0)) || exit 1

# Installed as a sysop installs it, where the test may (as root, as CI runs
# it; never over a quillomatic this machine already has): the board named,
# the sysop added to the group, the service's command run as the unit runs
# it (systemd is not running here). The sysop's terminal and the service
# then share one history, and the sysop signs in to the web console with
# the token the service made; removing the package leaves the board's state.
if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null || ! command -v curl >/dev/null; then
  echo "debian_package_test: the package is not installed here (root, apt-get and curl are needed)"
  exit 0
fi
# Two runs of this test on one machine would share the package, its user
# and its state place.
exec 9>/tmp/quillomatic-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' quillomatic 2>/dev/null | grep -q 'install ok installed'; then
  echo "debian_package_test: quillomatic is installed on this machine; the install is not tried over it"
  exit 0
fi
had_user=$(getent passwd quillomatic || true) had_group=$(getent group quillomatic || true)
had_state=$([[ -e /var/lib/quillomatic ]] && echo yes || true)
sysop=qmsysop$$
service_pid=
cleanup() {
  [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  apt-get purge -y -q quillomatic >/dev/null 2>&1 || true
  userdel "$sysop" 2>/dev/null || true
  [[ -n $had_user ]] || userdel quillomatic 2>/dev/null || true
  [[ -n $had_group ]] || groupdel quillomatic 2>/dev/null || true
  [[ -n $had_state ]] || rm -rf /var/lib/quillomatic
  rm -rf "$out"
}
trap cleanup EXIT
problem() { echo "debian_package_test: $*" >&2; exit 1; }

apt-get install -y -q -o DPkg::Lock::Timeout=120 "$deb" >"$out/apt.log" 2>&1 || { cat "$out/apt.log" >&2; problem "apt-get install failed"; }
getent passwd quillomatic >/dev/null || problem "the package made no user quillomatic"
[[ $(stat -c '%U:%G %a' /var/lib/quillomatic) == 'quillomatic:quillomatic 2770' ]] ||
  problem "/var/lib/quillomatic is $(stat -c '%U:%G %a' /var/lib/quillomatic), not quillomatic:quillomatic 2770"

# A board of the demo's, its message directory the group's to write; the test's
# folder open to the service and the sysop.
chmod 755 "$out"
board=$out/board
mkdir -m 755 "$board"
quillomatic-demo "$board" >/dev/null
chgrp quillomatic "$board/ra/nodemsg" && chmod 2775 "$board/ra/nodemsg"
useradd --no-create-home --shell /bin/sh "$sysop"

# The README's set-up: the board named, the sysop in the group (and an
# address of its own for the test, which shares the machine).
quillomatic-demo --env "$board" >>/etc/quillomatic.conf
echo QUILLO_SERVE=127.0.0.1:0 >>/etc/quillomatic.conf
adduser --quiet "$sysop" quillomatic

# The unit's command, as its user, with what systemd gives such a service.
unit=/usr/lib/systemd/system/quillomatic.service
user=$(sed -n 's/^User=//p' "$unit") group=$(sed -n 's/^Group=//p' "$unit")
umask=$(sed -n 's/^UMask=//p' "$unit") command=$(sed -n 's/^ExecStart=//p' "$unit")
as() {  # as USER GROUP command...: a run with a login's environment and no more
  local who=$1 grp=$2
  shift 2
  setpriv --reuid="$who" --regid="$grp" --init-groups -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    HOME="$(getent passwd "$who" | cut -d: -f6)" USER="$who" LOGNAME="$who" LANG=C.UTF-8 "$@"
}
# Not through as(): $! must be the service itself, not a subshell.
setpriv --reuid="$user" --regid="$group" --init-groups -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  HOME="$(getent passwd "$user" | cut -d: -f6)" USER="$user" LOGNAME="$user" LANG=C.UTF-8 \
  sh -c "umask $umask; exec $command" </dev/null 2>"$out/service.log" &
service_pid=$!
for _ in $(seq 100); do grep -q '^quillomatic: serving ' "$out/service.log" && break; sleep 0.1; done
url=$(sed -n 's|^quillomatic: serving \(http://[^ ;]*\)/.*|\1|p' "$out/service.log")
[[ -n $url ]] || { cat "$out/service.log" >&2; problem "the service did not start"; }

# The sysop's terminal: a send goes into the shared history.
sysop_group=$(id -gn "$sysop")
echo "from the terminal" >"$out/message.txt" && chmod 644 "$out/message.txt"
as "$sysop" "$sysop_group" quillomatic --send=1 "$out/message.txt" >"$out/send.log" 2>&1 ||
  { cat "$out/send.log" >&2; problem "the sysop's --send failed"; }
[[ $(stat -c '%G %a' /var/lib/quillomatic/board.db) == 'quillomatic 660' ]] ||
  problem "the shared history is $(stat -c '%G %a' /var/lib/quillomatic/board.db), not the group's to write"

# The sysop reads the service's token, signs in, and sees the message on
# the web; a message sent from the web shows in the terminal's history.
token=$(as "$sysop" "$sysop_group" cat /var/lib/quillomatic/token) || problem "the sysop cannot read the token"
curl -sf -H "Authorization: Bearer $token" "$url/api/history" | grep -q 'from the terminal' ||
  problem "the web's history lacks the terminal's message"
curl -sf -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d '{"nodes":"2","text":"from the web"}' "$url/api/send" >/dev/null || problem "the web's send failed"
as "$sysop" "$sysop_group" quillomatic --history | grep -q 'from the web' || problem "the terminal's history lacks the web's message"
cookie=$(curl -s -o /dev/null -D - -H "Origin: $url" --data-urlencode "token=$token" "$url/signin" |
  sed -n 's/^Set-Cookie: \([^;]*\).*/\1/p')
curl -sf -H "Cookie: $cookie" "$url/api/session" | grep -q '"signed_in":true' || problem "the sysop cannot sign in"
as "$sysop" "$sysop_group" quillomatic --check >"$out/check.log" 2>&1 || { cat "$out/check.log" >&2; problem "--check finds fault with the set-up"; }

# Removed, the package leaves the board's state, its settings and its user.
kill "$service_pid" && wait "$service_pid" || true
service_pid=
apt-get remove -y -q quillomatic >"$out/apt.log" 2>&1 || { cat "$out/apt.log" >&2; problem "apt-get remove failed"; }
for kept in /var/lib/quillomatic/board.db /var/lib/quillomatic/token /etc/quillomatic.conf; do
  [[ -f $kept ]] || problem "apt-get remove took $kept"
done
getent passwd quillomatic >/dev/null || problem "apt-get remove took the user quillomatic"
echo "installed, served, shared with the sysop and removed, the board's state kept"
