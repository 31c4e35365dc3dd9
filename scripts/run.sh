#!/usr/bin/env bash
# Installs what is missing for building and running (not the tests' peers), builds the optimised
# programs (in build/program, without tests or benchmarks) and runs the manager in build/run in the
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
#
# The sites' default ports (50000 + id for a console's XML-RPC server, 51000 + id to 56000 + id for
# its tool servers) lie in Linux's ephemeral port range; when it may (as root), this script
# reserves them (net.ipv4.ip_local_reserved_ports) while the manager runs, so that no outgoing
# connection of the machine takes a port that a starting console needs, and gives the setting its
# former value back when it ends. Otherwise a console whose port is taken tries again for 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh packages.txt
build=build/program
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_TESTS=OFF \
    -DORVO_BENCH=OFF >/dev/null
if [[ "${1:-}" == "--demo" ]]; then
    cmake --build "$build" -j "$(nproc)" --target OrvoConsole
    site=$PWD/build/run/demo
    echo "site directory: $site"
    exec /usr/bin/python3 scripts/demo.py --console "$build/bin/OrvoConsole" --site "$site" \
        --link "${2:-tcp-hdlc}"
fi
cmake --build "$build" -j "$(nproc)" --target OrvoMultiSite OrvoConsole
run=$PWD/build/run
mkdir -p "$run"
cp "$build/bin/OrvoMultiSite" "$build/bin/OrvoConsole" "$run/"
rm -rf "$run/PagesXsl"
cp -r "$build/bin/PagesXsl" "$run/PagesXsl"

reserved_ports=50000-56999
reserved_file=/proc/sys/net/ipv4/ip_local_reserved_ports
reserved_before=
reserved_changed=0
if [ "$(id -u)" -eq 0 ] && [ -w "$reserved_file" ]; then
    reserved_before=$(cat "$reserved_file")
    if printf '%s\n' "${reserved_before:+$reserved_before,}$reserved_ports" > "$reserved_file"; then
        reserved_changed=1
        echo "reserved ports: $(cat "$reserved_file") (given back when the manager ends)"
    fi
else
    echo "ports $reserved_ports not reserved (not root): a console whose port is taken tries again"
fi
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
# The reservation ends with the run: the setting gets the value it had before.
give_back_ports() {
    if [ "$reserved_changed" -eq 1 ]; then
        printf '%s\n' "$reserved_before" > "$reserved_file" 2>/dev/null || true
        echo "ports $reserved_ports given back; reserved ports: $(cat "$reserved_file")"
    fi
}
trap 'stop_consoles; give_back_ports' EXIT
trap : INT TERM

echo "manager directory: $run"
echo "web console: http://127.0.0.1:8180/"
"$run/OrvoMultiSite" || true
