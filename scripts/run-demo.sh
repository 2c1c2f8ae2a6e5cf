#!/usr/bin/env bash
# Installs what is missing, builds, prepares a ready demo setup in demo/ (ignored by
# git) and starts tallpost in it. Arguments are passed on to tallpost.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh normal

root="$(pwd)/demo"
mkdir -p "$root/Download" "$root/Upload" "$root/Work" "$root/bin"
# tallpost and nodecvt in bin/, the archivers and qwkgen in libexec/tallpost/, as an
# installation has them.
cmake --install build --prefix "$root" >/dev/null

editor=""
for e in /usr/bin/editor nano vim.tiny vim vi; do
  if command -v "$e" >/dev/null 2>&1; then editor=$(command -v "$e"); break; fi
done
if [ -z "$editor" ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q nano >/dev/null
  editor=$(command -v nano)
fi

# Demo mail packets of our own making, made once so that saved read marks stay.
[ -f "$root/Download/TALLBBS.QWK" ] ||
  ./build/tools/qwkgen -q --messages 240 --conferences 8 "$root/Download/TALLBBS.QWK"
[ -f "$root/Download/SYNCBBS.QWK" ] ||
  ./build/tools/qwkgen -q --seed 7 --numbering synchronet --conferences 12 --messages 400 \
    --bbsid SYNCBBS --board "Synchronized Lines BBS" --no-index "$root/Download/SYNCBBS.QWK"

# The seven settings, one a line, CR LF ended.
printf '%s\r\n' "$root/Download/" "$root/Upload/" "$root/Work/" "$root/libexec/tallpost/" \
  "$editor" "NONE" "NONE" > "$root/TALLPOST.CFG"

# The starter tag lines, as a first start would copy them; kept once there.
[ -f "$root/TAGLINES.TP" ] || cp "$root/share/tallpost/TAGLINES.TP" "$root/TAGLINES.TP"

cd "$root"
exec ./bin/tallpost "$@"
