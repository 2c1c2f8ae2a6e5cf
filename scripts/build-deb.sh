#!/usr/bin/env bash
# Builds the Debian package from the checkout, in a copy under build-package/, and checks it
# with lintian. Installs what building needs (debhelper, dpkg-dev, lintian and the build
# dependencies of debian/control) when it is missing.
#
#   bash scripts/build-deb.sh                  the package, tests run in the build
#   DEB_BUILD_OPTIONS=nocheck bash scripts/build-deb.sh      without building the tests
#   bash scripts/build-deb.sh --twice          builds it a second time and compares the two
#   bash scripts/build-deb.sh --install-check  then installs it with apt, runs
#                                              `tallpost --version` and `man tallpost`, and
#                                              scripts/check-installed.sh (a first start in
#                                              an empty home, in tmux)
#
# lintian must stay silent with --pedantic -I -E, and only tallpost and nodecvt go to
# /usr/bin: the archivers and qwkgen are in /usr/libexec/tallpost/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

install_check=0
twice=0
for arg in "$@"; do
  case "$arg" in
    --install-check) install_check=1 ;;
    --twice) twice=1 ;;
    *) echo "usage: $0 [--install-check] [--twice]" >&2; exit 2 ;;
  esac
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=0
apt_install() {
  if [ "$updated" -eq 0 ]; then
    $sudo apt-get update -q
    updated=1
  fi
  $sudo apt-get install -y -q --no-install-recommends "$@"
}

needed=(debhelper dpkg-dev lintian)
if [ "$install_check" -eq 1 ]; then needed+=(tmux man-db); fi
missing=()
for p in "${needed[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt_install "${missing[@]}"
fi

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
out="$root/build-package"
stage="$out/tallpost-$version"
rm -rf "$out"
mkdir -p "$stage"

# The files of the checkout as git knows them (committed or not, ignored ones left out),
# else everything but the build trees.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null --ignore-failed-read -T - -cf - | tar -C "$stage" -xf -
else
  tar -C "$root" --exclude='./build*' --exclude=./demo --exclude=./.git -cf - . |
    tar -C "$stage" -xf -
fi

profiles=()
if [[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]]; then
  profiles=(-Pnocheck)
fi
if ! (cd "$stage" && dpkg-checkbuilddeps "${profiles[@]}" >/dev/null 2>&1); then
  echo "Installing the build dependencies"
  if [ "$updated" -eq 0 ]; then $sudo apt-get update -q; updated=1; fi
  $sudo apt-get build-dep -y -q --no-install-recommends "${profiles[@]}" "$stage/"
fi

# The second build of --twice starts from the same sources in another directory.
if [ "$twice" -eq 1 ]; then
  mkdir -p "$out/again"
  cp -a "$stage" "$out/again/"
fi

# As many jobs as processors, unless DEB_BUILD_OPTIONS gives parallel=N.
jobs=$(nproc 2>/dev/null || echo 2)
if [[ " ${DEB_BUILD_OPTIONS:-} " =~ \ parallel=([0-9]+)\  ]]; then jobs=${BASH_REMATCH[1]}; fi
(cd "$stage" && dpkg-buildpackage -b -us -uc -j"$jobs" "${profiles[@]}")
deb=$(ls "$out"/tallpost_"$version"_*.deb)

# The package is reproducible: a second build of the same sources, in a copy of its own,
# gives the same bytes.
if [ "$twice" -eq 1 ]; then
  echo "=== building again, for the comparison ==="
  (cd "$out/again/tallpost-$version" && dpkg-buildpackage -b -us -uc -j"$jobs" "${profiles[@]}" \
    >"$out/again.log" 2>&1) || { tail -n 40 "$out/again.log"; exit 1; }
  if ! cmp "$deb" "$out/again/$(basename "$deb")"; then
    echo "two builds of the same sources differ; see $out/again.log" >&2
    exit 1
  fi
  echo "The second build is byte-identical: $(sha256sum <"$deb" | cut -d' ' -f1)"
fi

echo "=== lintian $deb ==="
lintian_opts=(--pedantic -I -E)
if [ "$(id -u)" -eq 0 ]; then lintian_opts+=(--allow-root); fi
findings=$(lintian "${lintian_opts[@]}" "$deb" 2>&1) || true
if [ -n "$findings" ]; then
  echo "$findings"
  echo "lintian is not silent on $deb" >&2
  exit 1
fi

echo "=== /usr/bin of $deb ==="
in_bin=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed -n 's|^\./usr/bin/\(..*\)|\1|p' | sort | tr '\n' ' ')
echo "$in_bin"
if [ "$in_bin" != "nodecvt tallpost " ]; then
  echo "only tallpost and nodecvt belong in /usr/bin" >&2
  exit 1
fi
echo "Built $deb"

if [ "$install_check" -eq 1 ]; then
  echo "=== installing $deb ==="
  $sudo apt-get install -y -q "$deb"
  tallpost --version
  MANPAGER=cat MANWIDTH=80 man tallpost | sed -n 1,12p
  bash scripts/check-installed.sh /usr
  echo "Installed; remove it again with: ${sudo:+$sudo }apt-get remove tallpost"
fi
