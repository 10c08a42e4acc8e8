# Sourced by scripts/demo.sh and scripts/bench-cycle.sh: a throwaway
# certificate authority and corvid-receiver on 127.0.0.1.
#
#   make_test_ca DIR              ca.crt, server.crt and server.key in DIR,
#                                 the server's for 127.0.0.1 and localhost
#   start_receiver BIN DATA LOG CERTDIR [OPTION...]
#                                 starts BIN/corvid-receiver storing into DATA,
#                                 logging to LOG, with any further receiver
#                                 options; sets RECEIVER_PID and exports
#                                 CORVID_SERVER once it listens
#   stop_receiver                 stops it (safe to call twice)

RECEIVER_PID=

make_test_ca() {
    (
        cd "$1"
        KEY="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        openssl req -x509 $KEY -keyout ca.key -out ca.crt -days 1 -subj "/CN=Corvid test CA" \
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
        openssl req -new $KEY -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
        printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
        openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -set_serial 0x$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | cut -c2-) \
            -days 1 -extfile server.ext -out server.crt 2>/dev/null
    )
}

start_receiver() {
    bin=$1 data=$2 log=$3 certs=$4
    shift 4
    "$bin/corvid-receiver" --listen 127.0.0.1 --port 0 --data "$data" \
        --cert "$certs/server.crt" --key "$certs/server.key" "$@" > "$log" 2>&1 &
    RECEIVER_PID=$!
    tries=0
    until grep -q '^listening on ' "$log" 2>/dev/null; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$RECEIVER_PID" 2>/dev/null; then
            echo "corvid-receiver did not start:" >&2
            cat "$log" >&2
            return 1
        fi
        sleep 0.1
    done
    CORVID_SERVER="$(sed -n 's/^listening on //p' "$log" | head -n 1)"
    export CORVID_SERVER
}

stop_receiver() {
    if [ -n "$RECEIVER_PID" ]; then
        kill "$RECEIVER_PID" 2>/dev/null || true
        wait "$RECEIVER_PID" 2>/dev/null || true
        RECEIVER_PID=
    fi
}
