#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need, on a fresh
# Debian 12 machine, as root. Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: run as root (it installs Debian packages)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# Clipper's source package is needed for the Windows cross build (Debian ships only the
# Linux library); it needs a deb-src line for the same suite.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ 2>/dev/null &&
   ! grep -qs '^deb-src ' /etc/apt/sources.list 2>/dev/null; then
  # Same URI and keyring as Debian's own entry, or apt refuses the conflicting Signed-By.
  cat > /etc/apt/sources.list.d/marovesque-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates dpkg-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpolyclipping-dev
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libpng-dev
  clang libclang-rt-14-dev
  libpugixml-dev libexpat1-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth imagemagick zip
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Clipper's single source file for the Windows build, from Debian's source package.
src_dir=/usr/local/src/polyclipping
if [ ! -f "$src_dir/cpp/clipper.cpp" ]; then
  apt-get update
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get source --download-only libpolyclipping >/dev/null &&
   dpkg-source -x ./*.dsc polyclipping >/dev/null)
  mkdir -p "$src_dir"
  cp -r "$tmp"/polyclipping/cpp "$src_dir"/
  rm -rf "$tmp"
fi
echo "setup: all packages present"
