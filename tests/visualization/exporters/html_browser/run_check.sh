#!/usr/bin/env bash
# Installs the locked npm packages on first use, then runs check_page.js with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# Test programs run in parallel; one installs while the others wait.
exec 9>"$here/.install.lock"
flock 9
if [[ ! -d "$here/node_modules/playwright-core" || ! -f "$here/node_modules/plotly.js-dist-min/plotly.min.js" ]]; then
  (cd "$here" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
fi
flock -u 9
exec node "$here/check_page.js" "$@"
