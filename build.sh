#!/bin/bash
# Installs missing Debian packages (as root), configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=$(grep -v '^#' packages.txt)

missing=""
for p in $PACKAGES; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "build.sh: missing packages:$missing (run as root, or install them)" >&2
    exit 1
  fi
  echo "build.sh: installing$missing"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build -j "$(nproc)"
