#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: a
# machine that already has them all costs one dpkg query and nothing else.
#   install-deps.sh [EXTRA_PACKAGE...]   (the benchmarks add their own)
set -euo pipefail

packages=(
  cmake make g++ zlib1g-dev googletest
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  # zlib's sources, bundled in binutils': setup.exe's inflate is built from them.
  binutils-source
  wine wine32:i386 wine64
  # Wine's own bitmap "MS Sans Serif" (sserife.fon), which scripts/wine-env.sh
  # copies into each prefix: the font the dialog templates were laid out for.
  fonts-wine
  xvfb xauth
  # The fuzz targets: clang with libFuzzer and its sanitizer runtimes.
  clang libclang-rt-14-dev
  # The layout check of the sources.
  clang-format
  # mksetup --best: zlib streams from libdeflate's strongest level.
  libdeflate-dev
  # mksetup --lzma: liblzma encodes the solid stream; the engine decodes it
  # with the LZMA SDK's public-domain LzmaDec.c, which lzma-dev ships as
  # source (/usr/include/lzma).
  liblzma-dev lzma-dev
  # Peak memory and time figures of the packer (/usr/bin/time -v).
  time
  # Signing through mksetup --finalize, as the README shows and the e2e case
  # does: a throw-away certificate (openssl) and Authenticode (osslsigncode).
  openssl osslsigncode
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "install-deps: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
