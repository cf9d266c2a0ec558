#!/bin/bash
# Builds if needed and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./build.sh
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 600
