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
  "src/editor/a.cpp:editor/a.h draw/b.h common/c.h" "src/editor/a.h:" "src/draw/b.h:common/c.h" "src/common/c.h:"
expect up fail "src/draw/b.cpp includes src/editor/a.h: editor is above draw" \
  "src/editor/a.h:" "src/draw/b.cpp:editor/a.h"
# A folder inside a layer's folder is a floor of its own, below it.
expect editor-on-its-parts pass "" \
  "src/editor/lines/l.h:" "src/editor/field/f.h:" "src/editor/e.cpp:editor/lines/l.h editor/field/f.h"
expect part-under-the-editor fail "src/editor/lines/l.cpp includes src/editor/e.h: editor is above editor/lines" \
  "src/editor/e.h:" "src/editor/lines/l.cpp:editor/e.h"
expect side-by-side fail "editor/field and editor/lines stand side by side" \
  "src/editor/lines/l.h:" "src/editor/field/i.cpp:editor/lines/l.h"
expect app-on-top pass "" \
  "src/monitor/m.h:" "src/app/main.cpp:monitor/m.h"
expect web-on-the-files pass "" \
  "src/runtime/r.h:" "src/web/w.cpp:runtime/r.h web/w.h" "src/web/w.h:" "src/app/serve.cpp:web/w.h"
expect web-refuses-the-screen fail "src/web/w.cpp includes src/draw/s.h: web reaches only" \
  "src/draw/s.h:" "src/web/w.cpp:draw/s.h"
expect web-below-app fail "src/web/w.cpp includes src/app/a.h" \
  "src/app/a.h:" "src/web/w.cpp:app/a.h"
# The curses terminal knows the console's backend and nothing drawn on it;
# only the program above it includes it.
expect terminal-on-the-console pass "" \
  "src/console/b.h:" "src/terminal/t.cpp:console/b.h" "src/app/run.cpp:terminal/t.h" "src/terminal/t.h:"
expect terminal-refuses-the-screen fail "src/terminal/t.cpp includes src/monitor/m.h: terminal reaches only" \
  "src/monitor/m.h:" "src/terminal/t.cpp:monitor/m.h"
expect screen-refuses-the-terminal fail "src/monitor/m.cpp includes src/terminal/t.h: terminal is above monitor" \
  "src/terminal/t.h:" "src/monitor/m.cpp:terminal/t.h"
# Two sources that include each other's headers call each other.
expect loop fail "src/editor/b" \
  "src/editor/a.h:" "src/editor/b.h:" "src/editor/a.cpp:editor/b.h" "src/editor/b.cpp:editor/a.h"
expect tests-may-include-anything pass "" \
  "src/app/main.h:" "tests/t.cpp:app/main.h support/s.h" "tests/support/s.h:"
expect tests-in-a-loop fail "tests/support/s" \
  "tests/t.h:support/s.h" "tests/support/s.h:t.h"

((failures == 0)) && echo "check-layers: every case as expected"
exit $((failures > 0))
