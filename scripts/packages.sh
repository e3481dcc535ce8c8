#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Does nothing when they are all present already.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libmariadb-dev mariadb-server mariadb-client galera-4 mariadb-backup mariadb-plugin-mroonga
  libcurl4-openssl-dev libssl-dev zlib1g-dev libdeflate-dev libsecret-1-dev libsecret-tools gnome-keyring dbus
  libgtest-dev libgmock-dev libbenchmark-dev
  dovecot-pop3d python3-aiosmtpd
  xvfb xauth x11-apps imagemagick
  fonts-ipafont-gothic fonts-ipafont-mincho qt6-translations-l10n
  unicode-data manpages-ja python3 curl openssl ca-certificates
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "installing: ${missing[*]}" >&2
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
