#!/usr/bin/env bash
# Installs axe-core, the accessibility engine the browser tests inject
# into the pages, from npm into FOLDER (a folder of the build): its one
# version, its cache there too, never the user's. Nothing of it is ever
# served by the program.
set -euo pipefail
folder=$1
version=4.10.3
script=$folder/node_modules/axe-core/axe.min.js
if [[ -f $script ]] && grep -q "\"version\": \"$version\"" "$folder/node_modules/axe-core/package.json"; then
  exit 0
fi
mkdir -p "$folder"
npm_config_cache=$folder/cache npm install --prefix "$folder" --no-save --no-package-lock --no-audit --no-fund \
  --loglevel=error "axe-core@$version"
test -f "$script"
