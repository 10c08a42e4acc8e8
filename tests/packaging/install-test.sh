#!/bin/sh
# The packages as a user gets them: installs the .deb files that make deb
# left in DEB_DIR, checks the installed layout (a manual page for every
# program, orb's libraries found through their own search path), runs the
# demo's whole cycle with /usr/bin/orb against /usr/bin/corvid-receiver on
# 127.0.0.1, and removes the packages again. Run as root.
#
#   tests/packaging/install-test.sh [DEB_DIR]
set -e
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
DEB_DIR="$(cd "${1:-build-deb}" && pwd)"
PACKAGES="orb corvid corvid-receiver corvid-backend"
WORK="$DEB_DIR/install-test"

fail() {
    echo "install-test: $*" >&2
    exit 1
}
remove() {
    apt-get purge -y -q $PACKAGES > /dev/null 2>&1 || true
}
trap remove EXIT INT TERM

for p in $PACKAGES; do
    ls "$DEB_DIR/${p}_"*.deb > /dev/null 2>&1 || fail "no $p package in $DEB_DIR"
done
echo "== installing $PACKAGES"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    $(for p in $PACKAGES; do ls "$DEB_DIR/${p}_"*.deb; done) > "$DEB_DIR/install.log" 2>&1 ||
    { cat "$DEB_DIR/install.log" >&2; fail "apt-get install failed"; }

echo "== every program has its manual page"
for p in $PACKAGES; do
    for program in $(dpkg -L "$p" | grep '^/usr/bin/.'); do
        name=$(basename "$program")
        dpkg -L "$p" | grep -Eq "^/usr/share/man/man[18]/$name\.[18]\.gz$" || fail "$name has no manual page"
        echo "   $name"
    done
done
for program in corvid-bench corvid-screenshots corvid-ingest-bench; do
    [ ! -e "/usr/bin/$program" ] || fail "the developer tool $program is installed"
done

echo "== orb's libraries come from the installation"
for program in orb corvid-report corvid-history; do
    found=$(ldd "/usr/bin/$program" | sed -n 's/.*libOrbHost\.so => \([^ ]*\).*/\1/p')
    case "$(readlink -f "$found")" in
        /usr/lib/*/orb/libOrbHost.so) echo "   $program: $found" ;;
        *) fail "$program does not find libOrbHost.so in /usr/lib: '$found'" ;;
    esac
done
[ -f /lib/systemd/system/corvid-receiver.service ] || fail "no service unit"
[ -f /etc/corvid/receiver.conf ] || fail "no receiver configuration"
systemd-analyze verify /lib/systemd/system/corvid-receiver.service || fail "the service unit does not verify"

echo "== the demo with the installed programs"
rm -rf "$WORK"
# The staged build is not on the way: everything comes from /usr.
env -u VANTOR -u ORB_PLUGIN_PATH ORB_PREFIX=/usr sh "$SRC/scripts/demo.sh" "$WORK"
grep -q '^orb: Usage report sent to 127\.0\.0\.1' "$WORK/demo/orb.log" || fail "orb did not report the send"

echo "== removing the packages"
remove
trap - EXIT INT TERM
for program in orb vancurl corvid-receiver corvid-ingest; do
    [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is still there"
done
[ ! -e /usr/share/orb ] || fail "/usr/share/orb is still there"
echo "install-test: passed"
