#!/bin/sh
# Packages the sample again the way the README shows for signing: a
# throw-away self-signed certificate made with openssl, and mksetup
# --finalize running osslsigncode, which signs the uninstaller before it is
# packed and then the setup. Checks that both signatures verify against that
# certificate and that mksetup --test still passes on the signed setup.
# Writes OUT_DIR/setup.exe, OUT_DIR/qxuninst.exe (the signed uninstaller, as
# packed), OUT_DIR/cert.pem and OUT_DIR/payload_files.txt (the sample's
# manifest with qxuninst.exe's source replaced, for the robot).
#   package_signed.sh MKSETUP SETUP_ENGINE UNINSTALL_ENGINE DESCRIPTION LIST BASE MANIFEST OUT_DIR
set -eu
mksetup=$1
setup_engine=$2
uninstall_engine=$3
description=$4
list=$5
base=$6
manifest=$7
out=$8

rm -rf "$out"
mkdir -p "$out"
# A certificate that signs nothing but this test: one day, no passphrase.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Throw-away test signer" \
  -keyout "$out/key.pem" -out "$out/cert.pem" 2>/dev/null

"$mksetup" -q --engine "$setup_engine" --uninstall-engine "$uninstall_engine" --base "$base" \
  "$description" "$list" -o "$out/setup.exe" --uninstaller-out "$out/qxuninst.exe" \
  --finalize "osslsigncode sign -certs '$out/cert.pem' -key '$out/key.pem' -n 'Zelvan 7.0' -in %1 -out %1.signed && mv %1.signed %1"

# A self-signed certificate chains to nothing but itself: it is given as the
# trusted root, so what is verified is that the signature is intact over the
# file's Authenticode digest and made with that certificate's key.
for signed in setup.exe qxuninst.exe; do
  osslsigncode verify -CAfile "$out/cert.pem" -in "$out/$signed" >"$out/verify-$signed.log" 2>&1 || {
    cat "$out/verify-$signed.log"
    echo "package_signed: $signed does not verify" >&2
    exit 1
  }
done
"$mksetup" --test "$out/setup.exe"

# The robot compares the installed files with these sources: the installed
# uninstaller must be the signed one.
awk -v signed="$out/qxuninst.exe" 'BEGIN { FS = OFS = "\t" } $1 == "qxuninst.exe" { $2 = signed } { print }' \
  "$manifest" >"$out/payload_files.txt"
grep -q "	$out/qxuninst.exe\$" "$out/payload_files.txt"
