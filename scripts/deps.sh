#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only those missing.
# libfontconfig-dev finds the report faces' files (report/facecharacters.h).
# clang and its runtime libraries build the fuzz targets with libFuzzer (README, developer notes).
# btrfs-progs and xfsprogs make the file systems the registry's lock tests mount (as root).
# valgrind, jq, bc, procps and time are the comparison scripts' of bench/ (compare-builds.sh, setup_commands.sh).
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-translations-l10n libgl1-mesa-dev libxcb1-dev
      libsqlcipher-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
      fonts-ipafont fonts-ipaexfont fonts-ipamj-mincho libfontconfig-dev poppler-utils
      xvfb xauth openbox xdotool x11-utils
      clang libclang-rt-dev
      btrfs-progs xfsprogs
      valgrind jq bc procps time)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
