#!/usr/bin/env bash
# Installs the Debian 12 packages that Quenwick's build, tests and benchmarks
# need; does nothing when they are all there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev
  libsquish-dev libsnappy-dev libgif-dev libeigen3-dev libglu1-mesa-dev libgl1-mesa-dri
  libboost-thread-dev libboost-date-time-dev libboost-system-dev libturbojpeg0-dev
  libx11-dev libxtst-dev libxcomposite-dev xvfb xauth openbox ffmpeg libbenchmark-dev iproute2
)

# One question to the package system for all of them: each answer line is
# "<package> <status>"; a package it does not know gives no line.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)
missing=()
for package in "${packages[@]}"; do
  if ! grep -qxF "$package" <<<"$installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root (apt-get needs it)." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
