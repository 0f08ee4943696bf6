#!/usr/bin/env bash
# npm_fetch.sh SPEC INTEGRITY DEST: fetches the npm package SPEC (name@exact-version)
# with `npm pack`, checks its integrity hash and unpacks it into DEST. The package's
# code is never run. Nothing is done when DEST already holds that package.
set -euo pipefail
spec=$1 integrity=$2 dest=$3

if [[ -f "$dest/.integrity" && "$(cat "$dest/.integrity")" == "$integrity" ]]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent --json --ignore-scripts "$spec" > pack.json)
got=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[0]["integrity"])' "$work/pack.json")
file=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[0]["filename"])' "$work/pack.json")
# npm reports the registry's hash; check the tarball's own bytes against it too.
algo=${integrity%%-*}
actual="$algo-$(openssl dgst -"$algo" -binary "$work/$file" | base64 -w0)"
if [[ "$got" != "$integrity" || "$actual" != "$integrity" ]]; then
  echo "integrity mismatch for $spec: expected $integrity, got $actual" >&2
  exit 1
fi
rm -rf "$dest.tmp"
mkdir -p "$dest.tmp"
tar -xzf "$work/$file" -C "$dest.tmp" --strip-components=1
echo "$integrity" > "$dest.tmp/.integrity"
rm -rf "$dest"
mv "$dest.tmp" "$dest"
