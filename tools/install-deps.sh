#!/usr/bin/env bash
# Installs the Debian packages Cartolan needs to build, test and run, skipping those
# already present so that a second run installs nothing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-documentation-tools
    libqt6sql6-sqlite libgl-dev
    qt6-charts-dev libqt6opengl6-dev
    libxml2-dev ca-certificates
    fonts-liberation2 poppler-utils
    xvfb xauth
    help2man dpkg-dev file
    lintian desktop-file-utils appstream
    # The notification tests serve a stand-in on a dbus-daemon of their own.
    dbus
)
if [ "${CARTOLAN_WITH_FUZZ:-0}" = 1 ]; then
    packages+=(clang libclang-rt-14-dev)
fi
# The peers bench/run measures the sources beside: Python's lxml and curl, from Debian.
if [ "${CARTOLAN_WITH_BENCH:-0}" = 1 ]; then
    packages+=(python3 python3-lxml curl)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" != 0 ]; then
        echo "Some packages are missing and this is not root; run as root or install them: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
