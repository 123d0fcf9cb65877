#!/bin/sh
# Installs what is missing, builds, prepares the working directory ./run and
# starts quillery there. What the user entered in ./run is kept between runs.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target quillery quillutil quillconv
mkdir -p run
[ -f run/Default.FMT ] || [ ! -f data/Default.FMT ] || cp data/Default.FMT run/Default.FMT
# The colour file: white on blue, highlight yellow on blue, selection black on cyan, drive C.
[ -f run/CONTROL ] || printf '\017\001\037\000\036\000\060\000\001C' > run/CONTROL
if [ -x scripts/make-sample.sh ] && [ ! -f run/DBList ]; then ./scripts/make-sample.sh run; fi
cd run
exec ../build/quillery
