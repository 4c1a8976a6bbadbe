#!/usr/bin/env bash
# Installs every Debian package Norvale needs to build, test and run.
# Idempotent and non-interactive; apt is skipped when all packages are present.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build ccache g++ make pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # window toolkit and web view
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-svg-dev
  qt6-webengine-dev qt6-webchannel-dev libgl-dev libx11-dev
  # imaging
  libmagickwand-6.q16-dev libmagickcore-6.q16-6-extra imagemagick-6.q16
  libraw-dev libheif-dev libde265-dev libzip-dev librsvg2-dev emf2svg
  # tile-compressed FITS images are decompressed by cfitsio
  libcfitsio-dev
  # the conversion helpers lock themselves down with a seccomp filter
  libseccomp-dev
  libpng-dev libjpeg-dev zlib1g-dev libtiff-dev libwebp-dev
  poppler-utils
  # AVIF and HEIC output: Debian 12's libheif1 has the aom (AV1) and x265 (HEVC) encoders built in
  # (no plugin packages); JPEG XL reading and writing; lcms2 makes test profiles
  libx265-dev libaom-dev libjxl-dev liblcms2-dev
  # JPEG XL tools: cjxl makes a test file, djxl checks our output
  libjxl-tools
  # reads metadata back in the tests (GPS tags, colour profiles); XMP is edited with libxml2,
  # colours converted with lcms2
  libimage-exiftool-perl libxml2-dev
  # tools that made the reference renderings in tests/imaging/data/reference (heif-convert, dcraw_emu)
  libheif-examples libraw-bin
  # WebP's own tools (webpinfo checks our containers, cwebp is the lossless speed reference) and
  # butteraugli, the perceptual distance the quality mapping is fitted with (bench/)
  webp butteraugli
  # online services
  libcurl4-openssl-dev libjsoncpp-dev libboost-regex-dev
  # the updater unpacks its packages (.tar.gz) and checks release signatures (Ed25519)
  libarchive-dev libssl-dev
  # HTTP(S) servers inside the online tests, and their test certificates
  libcpp-httplib-dev openssl
  # fonts and headless display
  fonts-noto-cjk xvfb xauth
  # the end-to-end test drives the real window: keys, clicks, window lookups; and once more under
  # a reparenting window manager
  xdotool x11-utils openbox
  # Qt's own texts (file dialogs, edit menus, standard buttons) in the user's language
  qt6-translations-l10n
  # a private session bus for the tests of launcher progress and desktop notifications
  dbus-daemon
  # the accessibility bus and its Python binding: the end-to-end test reads the window as a screen
  # reader does
  at-spi2-core python3-gi gir1.2-atspi-2.0
  # metric-compatible fonts for Office-made EMF pictures (Arial, Calibri)
  fonts-liberation fonts-crosextra-carlito
  # make package: dependencies (dpkg-shlibdeps), icons drawn from the SVG, the manual page
  dpkg-dev librsvg2-bin help2man
  # the package's checks: menu entry, software-centre data, Debian policy
  desktop-file-utils appstream lintian
  # the scale-out recipes, tried in the tests: GNU parallel, a single-node Slurm, the Kubernetes manifest
  parallel slurm-wlm munge python3-yaml
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
