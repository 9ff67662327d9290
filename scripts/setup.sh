#!/usr/bin/env bash
# Installs the Debian packages that building and testing Corvane need.
# Safe to run again: it does nothing when everything is already present.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  cmake ninja-build make
  wine wine32:i386 wine64
  wixl msitools gcab cabextract
  python3 xvfb xauth imagemagick fonts-wine
  googletest dpkg-dev
  libxml2-utils osslsigncode openssl
  clang-tidy clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
