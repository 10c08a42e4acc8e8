#!/bin/sh
# make demo: one usage report from the bundled sample project to a receiver on
# this machine, the way it travels in use.
#
#   1. a copy of the sample project under the build tree, with its repository
#   2. a throwaway certificate authority and corvid-receiver on 127.0.0.1
#   3. an installation root whose reports/ca-cert-bundle.crt trusts that
#      authority, and CORVID_SERVER naming the receiver
#   4. orb opens the sample's usage file: the Corvid plug-in builds the page,
#      counts down five seconds and uploads it through vancurl
#   5. the page, the project's send counter and what the receiver stored
#   6. the send history: corvid-history lists the send and gives back the
#      exact bytes the receiver stored
#   7. the page sent twice more, as a client whose answer was lost sends it
#      again; all three read into an SQLite database, which counts the
#      sample's project once
#
# Everything stays under build/demo: private HOME and XDG folders, so the
# user's own settings are neither read nor changed; nothing leaves loopback.
set -e

#
#   scripts/demo.sh [BUILD_DIR]   the staged build in BUILD_DIR/stage
#   ORB_PREFIX=/usr scripts/demo.sh WORK_DIR
#                                 the installed programs under ORB_PREFIX,
#                                 working in WORK_DIR/demo
BUILD_DIR=${1:-build}
mkdir -p "$BUILD_DIR"
PREFIX="${ORB_PREFIX:-$(cd "$BUILD_DIR" && pwd)/stage}"
BIN="$PREFIX/bin"
SRC="$(cd "$(dirname "$0")/.." && pwd)"
DEMO="$(cd "$BUILD_DIR" && pwd)/demo"
PROJECT="$DEMO/ledctrl"
. "$SRC/scripts/receiver.sh"
trap stop_receiver EXIT INT TERM

rm -rf "$DEMO"
mkdir -p "$DEMO/home" "$DEMO/ca" "$DEMO/received" "$DEMO/install/data/reports"

# A private home: the demo neither reads nor changes the user's own settings.
export HOME="$DEMO/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$DEMO/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# Offscreen unless there is a display to show the countdown on.
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
# Connections go straight to the receiver: no proxy from the environment, and
# "no proxy" on the host's VantorUpdate page.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
mkdir -p "$XDG_CONFIG_HOME/orb"
printf '[WebUpdate]\nProxyChoice=0\n' > "$XDG_CONFIG_HOME/orb/orb.ini"

cp -R "$SRC/examples/ledctrl" "$PROJECT"
# The sample's repository (beside the project file) with its creation date.
"$BIN/orb" new-project "$PROJECT/ledctrl.orb"

# The help viewer's usage file lives in the user's data location.
VERSION=$(sed -n 's/^version=//p' "$PREFIX/share/orb/orb_version" | head -n 1 | cut -c1-4)
HELPDIR="$XDG_DATA_HOME/Vantor/Common/$VERSION"
mkdir -p "$HELPDIR"
cp "$SRC/examples/helpviewer/orbhelpviewerdata.xml" "$HELPDIR/"

echo "== a throwaway certificate authority and the receiver's certificate"
make_test_ca "$DEMO/ca"
# The installation trusts only that authority for the upload.
cp "$DEMO/ca/ca.crt" "$DEMO/install/data/reports/ca-cert-bundle.crt"
export VANTOR="$DEMO/install"

echo "== corvid-receiver on 127.0.0.1"
start_receiver "$BIN" "$DEMO/received" "$DEMO/receiver.log" "$DEMO/ca" || exit 1
echo "listening on $CORVID_SERVER"
# orb runs vancurl by its name: the one beside it.
export PATH="$BIN:$PATH"

echo "== corvid-report: what would be sent"
"$BIN/corvid-report" --project "$PROJECT/ledctrl.orb" "$PROJECT/ledctrl_usage.xml"

echo "== orb open: the countdown runs five seconds, then the report is uploaded"
if ! ORB_DEBUG=1 "$BIN/orb" --project "$PROJECT/ledctrl.orb" open "$PROJECT/ledctrl_usage.xml" \
        > "$DEMO/orb.log" 2>&1; then
    cat "$DEMO/orb.log" >&2
    exit 1
fi
grep -E '^Corvid' "$DEMO/orb.log" | sed 's/^/   /' || true
echo "== orb's status line"
grep -E '^orb: ' "$DEMO/orb.log" | sed 's/^/   /' || true

iteration() {
    sed -n 's/.*name="ProjectIteration">\([^<]*\)<.*/\1/p' "$1" | head -n 1
}
PAGE="$PROJECT/device_usage_statistics.html"
echo "== the page: $PAGE"
echo "   it showed send iteration $(iteration "$PAGE")"
# corvid-report shows the counter the repository holds now, without sending.
"$BIN/corvid-report" --project "$PROJECT/ledctrl.orb" --out "$DEMO/counter.html" \
    "$PROJECT/ledctrl_usage.xml" > /dev/null
echo "== the send counter in the project's repository: $(iteration "$DEMO/counter.html")"

echo "== the same page sent twice more (a client that missed the answer sends again)"
for again in 1 2; do
    "$BIN/vancurl" --cacert "$DEMO/ca/ca.crt" -F "file_loc=@$PAGE" -F "domain=demo" -F "regid=demo" \
        -F "access=v9orn" "$CORVID_SERVER/upload" | sed 's/^/   /'
done

stop_receiver
echo "== what the receiver stored ($DEMO/received)"
sed 's/^/   /' "$DEMO/receiver.log"
found=0
for folder in "$DEMO/received"/*/; do
    [ -f "$folder/@fields.txt" ] || continue
    found=1
    echo "-- $folder"
    sed 's/^/   /' "$folder/@fields.txt"
    stored="$folder$(sed -n 's/^stored_as=//p' "$folder/@fields.txt")"
    if cmp -s "$stored" "$PAGE"; then
        echo "   the stored report is the page, byte for byte"
    else
        echo "   the stored report differs from the page" >&2
        exit 1
    fi
done
if [ $found = 0 ]; then
    echo "demo: the receiver stored no report" >&2
    exit 1
fi

echo "== the send history (corvid-history list, in the demo's home)"
"$BIN/corvid-history" list | sed 's/^/   /'
ID=$("$BIN/corvid-history" list | awk 'NR == 1 { print $1 }')
if [ -n "$ID" ] && "$BIN/corvid-history" show "$ID" | cmp -s - "$stored"; then
    echo "   corvid-history show $ID gives back the bytes the receiver stored"
else
    echo "demo: the send history does not hold the report the receiver stored" >&2
    exit 1
fi
echo "   (HOME=$HOME XDG_DATA_HOME=$XDG_DATA_HOME $BIN/corvid-history list)"
echo "== corvid-ingest: the received page into the back end's database ($DEMO/corvid.sqlite)"
"$BIN/corvid-ingest" --db "sqlite:$DEMO/corvid.sqlite" "$DEMO/received"
echo "== corvid-stats families: three uploads, one report of one project"
"$BIN/corvid-stats" --db "sqlite:$DEMO/corvid.sqlite" families | sed 's/^/   /'
echo "== corvid-stats tools: the sample's runs, counted once"
"$BIN/corvid-stats" --db "sqlite:$DEMO/corvid.sqlite" tools | sed 's/^/   /'
PROJECTS=$("$BIN/corvid-stats" --db "sqlite:$DEMO/corvid.sqlite" --format csv families | tr -d '\r' | awk -F, 'NR == 2 { print $2 "/" $3 }')
if [ "$PROJECTS" != "1/1" ]; then
    echo "demo: the sample was not counted once (reports/projects: $PROJECTS)" >&2
    exit 1
fi
