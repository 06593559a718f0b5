#!/usr/bin/env bash
# cpack -G DEB: the package holds the program, the demo writer and the
# manual page under /usr, and names its maintainer, section and the
# packages it depends on. Skipped (77) where the Debian tools are missing.
# Arguments: the cpack program, the build folder.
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
for file in ./usr/bin/quillomatic ./usr/bin/quillomatic-demo ./usr/share/man/man1/quillomatic.1 ./usr/lib/systemd/system/quillomatic.service; do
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
exit $fail
