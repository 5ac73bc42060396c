#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
# Each package is checked first, so a machine that has everything is not touched.
# The first run downloads a few hundred megabytes (compilers, Wine): it says what it is doing.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for p in g++ cmake ninja-build ccache libgtest-dev libgmock-dev libbenchmark-dev \
         clang libclang-rt-14-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64 \
         wine wine64 xvfb xauth fp-utils locales; do
  have "$p" || need+=("$p")
done
# 32-bit Wine runs the i686 build; it installs on every machine, even one that cannot run it.
have wine32:i386 || need+=(wine32:i386)

if [ ${#need[@]} -eq 0 ]; then
  echo "== dependencies: all present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "== dependencies: adding the i386 architecture for 32-bit Wine"
  $SUDO dpkg --add-architecture i386
fi
echo "== dependencies: reading the package lists (apt-get update)"
$SUDO apt-get update -qq
echo "== dependencies: installing ${need[*]} (this takes a few minutes the first time)"
log=$(mktemp)
if ! $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "== dependencies: apt-get install failed (its last lines are above)"
  exit 1
fi
rm -f "$log"
echo "== dependencies: done"
