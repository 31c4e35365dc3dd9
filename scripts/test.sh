#!/usr/bin/env bash
# Installs what is missing (the programs' packages and the tests' peers and tools), builds under
# AddressSanitizer + UndefinedBehaviorSanitizer (with the fuzz targets) and runs every test, then
# builds the threaded tests under ThreadSanitizer and runs them again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh packages.txt packages-test.txt
jobs=$(nproc)
# The tests spend most of their time waiting on their peers (consoles, managers, mail servers,
# browsers), not computing: twice as many side by side as there are cores keeps the cores busy.
test_jobs=$((2 * jobs))

scripts/check-format.sh

cmake --preset asan >/dev/null
cmake --build build/asan -j "$jobs"
(cd build/asan && ctest -j "$test_jobs" --output-on-failure)

cmake --preset tsan >/dev/null
cmake --build build/tsan -j "$jobs" --target threaded_tests
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest -j "$test_jobs" -L threaded --output-on-failure)
echo "all tests passed"
