#!/bin/sh
# Installs the Debian 12 packages that building, running and testing Corvid need.
# Only what is missing is installed, so a second run costs nothing.
#
#   scripts/install-deps.sh             build, run and test
#   scripts/install-deps.sh packaging   the same and what make deb needs
set -e

PACKAGES="cmake g++ make pkg-config
qt6-base-dev qt6-5compat-dev qtkeychain-qt6-dev libqt6sql6-sqlite libqt6sql6-psql libgl-dev
postgresql-15
libxml2-utils libxml2-dev
libsqlite3-dev
libcurl4-openssl-dev libcpp-httplib-dev libssl-dev openssl ca-certificates
libpacparser-dev
squid apache2-utils
clang libclang-rt-14-dev llvm clang-format"
if [ "$1" = packaging ]; then
    PACKAGES="$PACKAGES build-essential dpkg-dev debhelper fakeroot help2man lintian systemd"
fi

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages:$missing (run as root to install them)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends $missing
