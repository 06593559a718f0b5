#!/usr/bin/env bash
# cpack -G DEB: the package holds the program, the demo writer, their
# manual pages, the changelog and the copyright file (the MIT licence, in
# Debian's machine-readable form) under /usr, and names its maintainer,
# section and the packages it depends on; lintian, where it
# is installed, finds no error and no warning in it. Skipped (77) where the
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
  ./usr/share/doc/quillomatic/copyright ./usr/lib/systemd/system/quillomatic.service; do
  grep -q " $file\$" <<<"$contents" || { echo "debian_package_test: $file is not in the package" >&2; exit 1; }
done

fail=0
for field in Maintainer Section Description; do
  [[ -n $(dpkg-deb -f "$deb" "$field") ]] || { echo "debian_package_test: no $field" >&2; fail=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libc6 libncursesw6 libstdc++6; do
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
exit $fail
