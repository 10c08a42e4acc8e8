#!/bin/sh
# The GUI-thread stall of whole collection cycles that really upload: starts
# corvid-receiver on 127.0.0.1 with a throwaway certificate authority, runs
# corvid-bench --cycle against it with the given options, and checks that
# every step's page arrived, byte for byte.
#
#   sh scripts/bench-cycle.sh [BUILD_DIR] [corvid-bench options]
#   sh scripts/bench-cycle.sh build --steps 1
#   sh scripts/bench-cycle.sh build --scale 0.001 --steps 1 --slow-pac 8
#
# Everything stays under BUILD_DIR/bench-cycle: the receiver's folder, the
# bench's project, settings, send history and page copies (--keep); the
# user's own settings are neither read nor changed; nothing leaves loopback.
set -e

BUILD_DIR=build
case "$1" in
    -*|"") ;;
    *) BUILD_DIR=$1; shift ;;
esac
STAGE="$(cd "$BUILD_DIR" && pwd)/stage"
SRC="$(cd "$(dirname "$0")/.." && pwd)"
WORK="$(cd "$BUILD_DIR" && pwd)/bench-cycle"
. "$SRC/scripts/receiver.sh"
trap stop_receiver EXIT INT TERM

rm -rf "$WORK"
mkdir -p "$WORK/ca" "$WORK/received" "$WORK/install/data/reports"
make_test_ca "$WORK/ca"
# The installation trusts only that authority for the upload.
cp "$WORK/ca/ca.crt" "$WORK/install/data/reports/ca-cert-bundle.crt"
export VANTOR="$WORK/install"
# The scale-1 page is over 70 MB: more than the receiver takes by default.
start_receiver "$STAGE/bin" "$WORK/received" "$WORK/receiver.log" "$WORK/ca" --max-bytes 1073741824 || exit 1
echo "corvid-receiver listening on $CORVID_SERVER"

echo "load before the run: $(uptime)"
if ! "$STAGE/bin/corvid-bench" --cycle --keep "$WORK/bench" "$@" > "$WORK/bench.out" 2>&1; then
    cat "$WORK/bench.out" >&2
    exit 1
fi
cat "$WORK/bench.out"
stop_receiver

# Each stored report must be one of the pages the bench made (its own copies
# of every build's page are in its page store).
received=0
for folder in "$WORK/received"/*/; do
    [ -f "$folder/@fields.txt" ] || continue
    stored="$folder$(sed -n 's/^stored_as=//p' "$folder/@fields.txt")"
    same=0
    for page in "$WORK/bench/cache/Vantor/Corvid/pages"/*/device_usage_statistics.html; do
        if cmp -s "$stored" "$page"; then
            same=1
            break
        fi
    done
    if [ $same = 0 ]; then
        echo "bench-cycle: $stored is none of the bench's pages" >&2
        exit 1
    fi
    received=$((received + 1))
    echo "received $(wc -c < "$stored") bytes, byte for byte a page of the bench ($(grep '^domain=' "$folder/@fields.txt"))"
done
cycles=$(grep -c '^cycle of step' "$WORK/bench.out" || true)
echo "the receiver stored $received report(s) of $cycles cycle(s)"
[ "$received" = "$cycles" ]
