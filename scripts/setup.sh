#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need. Idempotent and
# quick when everything is already present: apt runs only when a package is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build ccache pkg-config git python3
    zlib1g-dev libdeflate-dev libisal-dev libexpat1-dev libicu-dev qt6-base-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    zip unzip locales
    gnumeric python3-openpyxl python3-pil qt6-image-formats-plugins
    fonts-crosextra-carlito fonts-crosextra-caladea fonts-liberation2
    fonts-noto-color-emoji fonts-noto-cjk
    librsvg2-bin adwaita-icon-theme poppler-utils
    xvfb xauth xdotool xclip imagemagick
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A German locale (decimal comma) for the tests that check that output never follows the
# process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "Could not generate de_DE.UTF-8."
fi
