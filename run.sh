#!/usr/bin/env bash
# Installs what is missing, builds Veltrano and starts it. Without a display it starts under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh
# Only the program: the tests and benchmarks have their own commands.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_TESTS=OFF -DVELTRANO_BENCH=OFF
cmake --build build --parallel "$(nproc)"

# A plugged-in microscope comes first on the camera tab; the simulated one stands in beside it so
# the tab shows something on a machine without one. LYRACAM_SIM= (set but empty) leaves it out.
export LYRACAM_SIM="${LYRACAM_SIM-demo}"

if [ -z "${DISPLAY:-}" ]; then
    echo "No display found: starting Veltrano under Xvfb (1920x1080)."
    exec xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bin/veltrano
fi
exec ./build/bin/veltrano
