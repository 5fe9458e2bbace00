#!/usr/bin/env bash
# Makes the logging tests' certificates with the openssl command line into the folder given:
#   ca.pem/ca.key        the build's test authority (only ca.pem is built into programs);
#   server.pem/.key      from it, for DNS:localhost and the loopback addresses tests use;
#   othername.pem/.key   from it, for another host name only;
#   otheraddr.pem/.key   from it, for another address only;
#   ca2.pem, rogue.pem/.key  a second authority and a certificate from it with the right names.
# With a first argument "authority-only" only the authority is made.
set -euo pipefail
out=$1
what=${2:-all}
mkdir -p "$out"
cd "$out"
export OPENSSL_CONF=/dev/null
days=3650

authority() {  # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days $days -subj "/CN=$2" \
        -keyout "$1.key" -out "$1.pem" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

leaf() {  # name issuer subject-alt-names
    openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=zor log test" -keyout "$1.key" \
        -out "$1.csr" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days $days -sha256 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
    rm -f "$1.csr" "$1.ext"
}

if [ ! -s ca.pem ] || [ ! -s ca.key ]; then
    authority ca "zor logging test authority"
fi
[ "$what" = authority-only ] && exit 0

names="DNS:localhost,IP:127.0.0.1"
for i in $(seq 16 63); do names="$names,IP:127.0.0.$i"; done
leaf server ca "$names"
leaf othername ca "DNS:elsewhere.test"
leaf otheraddr ca "IP:127.0.0.250"
authority ca2 "another authority"
leaf rogue ca2 "$names"
