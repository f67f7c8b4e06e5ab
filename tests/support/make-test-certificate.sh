#!/usr/bin/env bash
# make-test-certificate.sh DIR [PASSWORD]
# A throw-away certificate authority and a code-signing certificate it issued, for the signing tests: made fresh
# by every build and test that needs them, never kept in the repository. Writes into DIR:
#   ca.pem                   the authority's certificate (what `osslsigncode verify -CAfile` trusts)
#   signer.pem, signer.key   the signing certificate and its key, unencrypted (PEM)
#   signer.p12               both in one PKCS#12 file, protected by PASSWORD (default "throw-away")
set -euo pipefail
dir=$1
password=${2:-throw-away}
mkdir -p "$dir"
cd "$dir"
days=30
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days "$days" -subj "/CN=TapeHerdsman Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=TapeHerdsman Test Signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days "$days" \
    -extfile signer.ext 2>/dev/null
openssl pkcs12 -export -out signer.p12 -inkey signer.key -in signer.pem -passout "pass:$password"
rm -f ca.key ca.srl signer.csr signer.ext
