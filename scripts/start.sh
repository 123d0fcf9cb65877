#!/bin/sh
# Installs what is missing, builds, prepares the working directory ./run and
# starts quillery there. What the user entered in ./run is kept between runs.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target quillery quillutil quillconv quillcheck
./scripts/prepare-run.sh run
cd run
exec ../build/quillery
