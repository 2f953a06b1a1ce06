#!/usr/bin/env bash
# signing_test.sh PROGRAM ICON WXS MAKE_MSI WORK_DIR
#
# Signs the program and the Windows Installer package with a throwaway self-signed certificate
# and a time stamp from a local time-stamp server, then checks with osslsigncode that both carry a
# valid signature over intact contents, that the program inside the package is the signed one, and
# that a tampered copy of each fails. Also: no certificate builds unsigned and says so; a
# certificate without its password file is refused.
set -uo pipefail
program=$1 icon=$2 wxs=$3 make_msi=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

passed=0 failed=0
check() {  # check <what> <command...>: the command must succeed
    local what=$1
    shift
    if "$@" >>checks.log 2>&1; then
        echo "ok   $what"
        passed=$((passed + 1))
    else
        echo "FAIL $what (see $work/checks.log)"
        failed=$((failed + 1))
    fi
}
refused() { ! "$@"; }
fails_verification() {  # <file> <log> <reason>: osslsigncode rejects the file, for that reason
    [ -s "$1" ] && ! verify "$1" "$2" && grep -q "$3" "$2"
}
verify() {  # verify <file> <log>: osslsigncode's verdict, with our certificates as the trust roots
    osslsigncode verify -CAfile cert.pem -TSA-CAfile tsa.pem -in "$1" >"$2" 2>&1
}

# The code-signing certificate, its PKCS#12 file and password file; the time-stamp authority.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane test signing/O=Brevant, LLC" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout key.pem -out cert.pem >>setup.log 2>&1
printf 'throwaway-%s\n' "$RANDOM$RANDOM" >password.txt
openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.p12 -passout file:password.txt \
    >>setup.log 2>&1
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane test time stamps" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
    -keyout tsa-key.pem -out tsa.pem >>setup.log 2>&1
echo 01 >tsa-serial
cat >tsa.cnf <<EOF
[ tsa ]
default_tsa = corvane_test_tsa
[ corvane_test_tsa ]
dir = $work
serial = \$dir/tsa-serial
signer_cert = \$dir/tsa.pem
signer_key = \$dir/tsa-key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
for f in cert.p12 password.txt tsa.pem; do
    [ -s "$f" ] || { echo "FAIL could not make the test certificates:"; cat setup.log; exit 1; }
done

python3 "$here/time_stamp_server.py" "$work/tsa.cnf" "$work/tsa.port" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s tsa.port ] && break; sleep 0.1; done
stamp_url="http://127.0.0.1:$(cat tsa.port)"

make_msi() {  # make_msi <output> [-D...]: the package build as `make package` runs it
    local output=$1
    shift
    cmake -DPROGRAM="$program" -DICON="$icon" -DWXS="$wxs" -DOUTPUT="$work/$output" \
        -DWORK_DIR="$work/$output.work" "$@" -P "$make_msi"
}

# Signed.
check "signed build succeeds" make_msi signed.msi -DSIGN_CERT="$work/cert.p12" \
    -DSIGN_PASSWORD_FILE="$work/password.txt" -DSIGN_TIMESTAMP_URL="$stamp_url"
signed_program=$work/signed.msi.work/stage/brevant-portal-tray.exe
check "the program's signature verifies" verify "$signed_program" program.verify
check "the package's signature verifies" verify signed.msi package.verify
for f in program package; do
    check "the $f's signature is by the test certificate" grep -q "Corvane test signing" $f.verify
    check "the $f's signature carries the time stamp" grep -q "Corvane test time stamps" $f.verify
done
mkdir extracted
check "the package's program can be extracted" msiextract -C extracted signed.msi
check "the package carries the signed program" \
    cmp "$signed_program" "extracted/Brevant/Corvane/brevant-portal-tray.exe"
check "the signed program is not the unsigned build" \
    refused cmp -s "$signed_program" "$program"

# Tampered copies: one byte changed in the middle of the program's code and of the package.
tamper() {  # tamper <in> <out>: flips one byte in the middle of the file
    cp "$1" "$2"
    local offset=$(($(stat -c %s "$1") / 2))
    local byte
    byte=$(od -An -tu1 -j "$offset" -N1 "$1" | tr -d ' ')
    printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
        dd of="$2" bs=1 seek="$offset" count=1 conv=notrunc status=none
}
tamper "$signed_program" tampered.exe
tamper signed.msi tampered.msi
check "a tampered program fails verification" fails_verification tampered.exe tampered-program.verify MISMATCH
check "a tampered package fails verification" fails_verification tampered.msi tampered-package.verify MISMATCH

# No certificate: built unsigned, and the build says so.
check "unsigned build succeeds" make_msi unsigned.msi
make_msi unsigned2.msi >unsigned.out 2>&1
check "the unsigned build says so in one line" grep -q "^-- Windows package: .* (unsigned" unsigned.out
check "the unsigned package has no signature" fails_verification unsigned.msi unsigned.verify "has no signature"
check "a certificate without its password file is refused" \
    refused make_msi half.msi -DSIGN_CERT="$work/cert.p12"

echo "signing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
