#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, and only when one is
# missing, so a machine that has them all is never touched.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qt5-image-formats-plugins
    libexiv2-dev exiv2
    libpng-dev libjpeg62-turbo-dev libtiff-dev
    libv4l-dev
    libbenchmark-dev
    xvfb xauth imagemagick
    fonts-quicksand fonts-font-awesome fonts-cherrybomb fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
