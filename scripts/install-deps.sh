#!/bin/sh
# Installs the Debian packages the build and the tests need, where missing.
set -e
need=""
for pkg in g++ cmake make pkg-config libncurses-dev libgtest-dev libsqlite3-dev libicu-dev libdeflate-dev libbenchmark-dev tmux clang pandoc python3; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
fi
