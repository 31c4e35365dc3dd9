#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs and runs the manager in build/run in the
# foreground; the manager starts the console of each site (a first run writes a configuration
# that starts them automatically: the site "Default0", id 1, console port 50001). The web console
# is at http://127.0.0.1:8180/ (XML-RPC on 127.0.0.1:8181). Ctrl-C stops the manager, and then
# this script asks the consoles it started to stop as well.
#
#   scripts/run.sh --demo [tcp-hdlc|serial|tcp]
#
# runs instead a single console in build/run/demo linked to the exchange simulator
# (tests/peers/pabxsim) over the chosen link (TCP with HDLC framing by default), so the link can be
# seen coming up without an exchange.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
if [[ "${1:-}" == "--demo" ]]; then
    cmake --build build/release -j "$(nproc)" --target OrvoConsole
    site=$PWD/build/run/demo
    echo "site directory: $site"
    exec /usr/bin/python3 scripts/demo.py --console build/release/bin/OrvoConsole --site "$site" \
        --link "${2:-tcp-hdlc}"
fi
cmake --build build/release -j "$(nproc)" --target OrvoMultiSite OrvoConsole
run=$PWD/build/run
mkdir -p "$run"
cp build/release/bin/OrvoMultiSite build/release/bin/OrvoConsole "$run/"
rm -rf "$run/PagesXsl"
cp -r build/release/bin/PagesXsl "$run/PagesXsl"
if [ ! -e "$run/OrvoMultiSiteConfig.xml" ]; then
    # Only what differs from the defaults; the manager completes and rewrites the file.
    printf '<?xml version="1.0"?>\n<OrvoMultiSiteMaldren><AutoStartOrvo>TRUE</AutoStartOrvo></OrvoMultiSiteMaldren>\n' \
        > "$run/OrvoMultiSiteConfig.xml"
    chmod 600 "$run/OrvoMultiSiteConfig.xml"
fi

# The consoles run in sessions of their own and outlive the manager; these are the ones whose
# program is this directory's copy.
stop_consoles() {
    for exe in /proc/[0-9]*/exe; do
        if [ "$(readlink "$exe" 2>/dev/null)" = "$run/OrvoConsole" ]; then
            pid=${exe#/proc/}
            kill -TERM "${pid%/exe}" 2>/dev/null || true
        fi
    done
}
trap stop_consoles EXIT
trap : INT TERM

echo "manager directory: $run"
echo "web console: http://127.0.0.1:8180/"
"$run/OrvoMultiSite" || true
