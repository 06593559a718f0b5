#!/usr/bin/env bash
# cmake --install into a fresh prefix: the program, the demo writer and
# the manual page in place, and each of them working from there.
# Arguments: the cmake program, the build folder.
set -euo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for file in bin/quillomatic bin/quillomatic-demo; do
  [[ -x $prefix/$file ]] || { echo "install_test: $file is not installed as a program" >&2; exit 1; }
done
[[ -f $prefix/lib/systemd/system/quillomatic.service ]] || { echo "install_test: the service unit is not installed" >&2; exit 1; }
if command -v systemd-analyze >/dev/null; then
  # The unit as systemd reads it, its program the one just installed.
  sed "s|/usr/bin/quillomatic|$prefix/bin/quillomatic|" "$prefix/lib/systemd/system/quillomatic.service" >"$prefix/quillomatic.service"
  problems=$(systemd-analyze verify --man=no "$prefix/quillomatic.service" 2>&1 || true)
  [[ -z $problems ]] || { echo "install_test: systemd-analyze: $problems" >&2; exit 1; }
fi

# Each page is found by name under the prefix and renders without a warning.
for name in quillomatic quillomatic-demo; do
  page=$prefix/share/man/man1/$name.1.gz
  [[ -f $page ]] || { echo "install_test: the manual page $name.1.gz is not installed" >&2; exit 1; }
  warnings=$(MANWIDTH=80 man --warnings -M "$prefix/share/man" "$name" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "install_test: man warns of $name: $warnings" >&2; exit 1; }
  heading=$(tr '[:lower:]' '[:upper:]' <<<"$name")
  MANWIDTH=80 man -M "$prefix/share/man" "$name" 2>/dev/null | grep -q "^$heading(1)" ||
    { echo "install_test: man does not find $name(1) under the prefix" >&2; exit 1; }
done

# The configuration the package installs as /etc/quillomatic.conf is one
# the program takes whole.
[[ -f $prefix/etc/quillomatic.conf ]] || { echo "install_test: the configuration is not installed" >&2; exit 1; }
QUILLO_SYSTEM_CONFIG=$prefix/etc/quillomatic.conf "$prefix/bin/quillomatic" --config </dev/null |
  grep -qx 'QUILLO_STATE=/var/lib/quillomatic  # '"$prefix"'/etc/quillomatic.conf line [0-9]*' ||
  { echo "install_test: the installed configuration is not read as it should be" >&2; exit 1; }

# The installed demo writer and program work together.
"$prefix/bin/quillomatic-demo" "$prefix/demo" >/dev/null
nodes=$(env $("$prefix/bin/quillomatic-demo" --env "$prefix/demo") LC_ALL=C.UTF-8 "$prefix/bin/quillomatic" --list --json </dev/null | grep -c '"node":')
((nodes > 0)) || { echo "install_test: the installed program lists no node of the demo" >&2; exit 1; }
echo "installed and working under a fresh prefix"
