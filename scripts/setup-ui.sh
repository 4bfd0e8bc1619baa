#!/usr/bin/env bash
# Installs the UI's npm dependencies exactly as locked, then those of its
# linter (ui/lint/, a package of its own). npm records the last install in
# node_modules/.package-lock.json, so nothing happens unless the lockfile is
# newer than that record.
set -euo pipefail

cd "$(dirname "$0")/../ui"

if ! command -v npm >/dev/null 2>&1; then
  echo "setup-ui: npm is not installed (Node.js 20.19+ with npm is required)" >&2
  exit 1
fi

for dir in . lint; do
  if [[ ! -f $dir/node_modules/.package-lock.json || $dir/package-lock.json -nt $dir/node_modules/.package-lock.json ]]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
done
