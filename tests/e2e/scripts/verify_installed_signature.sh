#!/bin/sh
# Runs an e2e case (the rest of the command line) that leaves a copy of the
# uninstaller the signed setup.exe installed at KEPT, then checks that copy's
# signature with osslsigncode against the test certificate CERT.
#   verify_installed_signature.sh KEPT CERT COMMAND...
set -u
kept=$1
cert=$2
shift 2
rm -f "$kept"
"$@" || exit $?
if [ ! -f "$kept" ]; then
  echo "verify_installed_signature: the case left no $kept" >&2
  exit 1
fi
osslsigncode verify -CAfile "$cert" -in "$kept" || {
  echo "verify_installed_signature: the installed qxuninst.exe does not verify" >&2
  exit 1
}
