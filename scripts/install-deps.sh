#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Lumenograph.
# Idempotent: does nothing when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev llvm
  libglfw3-dev libepoxy-dev libglm-dev libfreeimage-dev libpoco-dev liboscpack-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-x
  gstreamer1.0-plugins-ugly gstreamer1.0-plugins-base-apps
  libgl1-mesa-dri libegl-dev libegl-mesa0 xvfb xauth xdotool x11-utils
  liblo-tools puredata-core sox python3 python3-matplotlib
  libavahi-client-dev avahi-daemon avahi-utils dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev
  libsoup-3.0-dev nlohmann-json3-dev chromium chromium-driver python3-selenium
  librtmidi-dev jackd2 python3-rtmidi python3-pil python3-numpy
  libaubio-dev ableton-link-dev ableton-link-utils pd-ableton-link
  libsystemd-dev systemd help2man lintian desktop-file-utils parallel linux-perf strace
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
