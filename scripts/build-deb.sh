#!/bin/sh
# make deb: the Debian packages from a copy of the source tree, so that the
# packaging's by-products stay out of it.
#
#   scripts/build-deb.sh [DEB_DIR] [JOBS]
#
# DEB_DIR (default build-deb) receives the copy (corvid-VERSION/), the .deb
# files, the .changes file and lintian.txt. Lintian's errors fail the build;
# its warnings are listed in docs/packaging.md.
set -e
SRC="$(cd "$(dirname "$0")/.." && pwd)"
DEB_DIR="${1:-build-deb}"
JOBS="${2:-$(nproc)}"
mkdir -p "$DEB_DIR"
DEB_DIR="$(cd "$DEB_DIR" && pwd)"
VERSION=$(sed -n 's/^project(Corvid VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
TREE="$DEB_DIR/corvid-$VERSION"

rm -rf "$TREE" "$DEB_DIR"/*.deb "$DEB_DIR"/*.changes "$DEB_DIR"/*.buildinfo
mkdir -p "$TREE"
# The files git knows (committed or not, but not ignored), else everything but
# the build folders.
cd "$SRC"
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | xargs -0 -r sh -c \
        'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | tar -c --null -T - -f - | tar -x -C "$TREE"
else
    tar -c --exclude='./build*' --exclude=./.git -f - . | tar -x -C "$TREE"
fi

cd "$TREE"
# A release build of the installed programs only: no tests to run.
DEB_BUILD_OPTIONS="nocheck parallel=$JOBS ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b
cd "$DEB_DIR"
ls -1 ./*.deb
# Lintian exits non-zero on errors only (--fail-on error).
lintian --fail-on error --info ./*.changes > lintian.txt 2>&1 || { cat lintian.txt >&2; exit 1; }
sed 's/^/lintian: /' lintian.txt
