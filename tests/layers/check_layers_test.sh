#!/usr/bin/env bash
# The layer check on small trees: what it lets pass and what it refuses.
# Usage: check_layers_test.sh PATH-TO-check-layers
set -euo pipefail
check=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0

# A tree of the given files, each "path:include include ...".
tree() {
  local dir=$root/$1
  shift
  mkdir -p "$dir"
  for entry in "$@"; do
    local path=${entry%%:*}
    mkdir -p "$dir/$(dirname "$path")"
    : >"$dir/$path"
    for include in ${entry#*:}; do echo "#include \"$include\"" >>"$dir/$path"; done
  done
  echo "$dir"
}

# expect NAME pass|fail TEXT FILE...: the check on a tree of these files
# passes or fails, saying TEXT (when not empty).
expect() {
  local name=$1 want=$2 text=$3
  shift 3
  local dir out status=0
  dir=$(tree "$name" "$@")
  out=$(bash "$check" "$dir" 2>&1) || status=$?
  if [[ $want == pass && $status -ne 0 ]] || [[ $want == fail && $status -eq 0 ]]; then
    echo "FAIL $name: wanted $want, got status $status: $out"
    failures=$((failures + 1))
  elif [[ -n $text && $out != *"$text"* ]]; then
    echo "FAIL $name: no \"$text\" in: $out"
    failures=$((failures + 1))
  fi
}

expect down pass "" \
  "editor/a.cpp:editor/a.h screen/b.h common/c.h" "editor/a.h:" "screen/b.h:common/c.h" "common/c.h:"
expect up fail "screen/b.cpp includes editor/a.h: editor is above screen" \
  "editor/a.h:" "screen/b.cpp:editor/a.h"
expect side-by-side fail "input and lines stand side by side" \
  "lines/l.h:" "input/i.cpp:lines/l.h"
expect app-on-top pass "" \
  "monitor/m.h:" "app/main.cpp:monitor/m.h"
expect web-on-the-files pass "" \
  "runtime/r.h:" "web/w.cpp:runtime/r.h web/w.h" "web/w.h:" "app/serve.cpp:web/w.h"
expect web-refuses-the-screen fail "web/w.cpp includes screen/s.h: web reaches only" \
  "screen/s.h:" "web/w.cpp:screen/s.h"
expect web-below-app fail "web/w.cpp includes app/a.h" \
  "app/a.h:" "web/w.cpp:app/a.h"
# Two sources that include each other's headers call each other.
expect loop fail "editor/b" \
  "editor/a.h:" "editor/b.h:" "editor/a.cpp:editor/b.h" "editor/b.cpp:editor/a.h"
expect tests-may-include-anything pass "" \
  "app/main.h:" "tests/t.cpp:app/main.h support/s.h" "tests/support/s.h:"
expect tests-in-a-loop fail "tests/support/s" \
  "tests/t.h:support/s.h" "tests/support/s.h:t.h"

((failures == 0)) && echo "check-layers: every case as expected"
exit $((failures > 0))
