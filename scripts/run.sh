#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs and runs a console for a default site
# (id 1) in build/run/site1, in the foreground; Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target OrvoConsole
site=$PWD/build/run/site1
mkdir -p "$site"
echo "site directory: $site"
exec build/release/bin/OrvoConsole -name="Site1" -dir="$site" -id=1 -serverRpcPort=0
