#!/bin/sh
# Prepares a working directory (default ./run) for quillery: Default.FMT, a
# CONTROL file, and the sample database SAMPLE imported from
# data/sample.medline through quillery itself, headless. What is there
# already is kept, so running it again never loses what the user entered.
set -e
cd "$(dirname "$0")/.."
dir=${1:-run}
mkdir -p "$dir"
[ -f "$dir/Default.FMT" ] || cp data/Default.FMT "$dir/Default.FMT"
# White on blue, highlight yellow on blue, selection black on cyan, drive C.
[ -f "$dir/CONTROL" ] || cp data/CONTROL "$dir/CONTROL"
if [ ! -f "$dir/DBList" ]; then
  cp data/sample.medline "$dir/Output"
  QUILL_DIR="$dir" QUILL_KEYS='"6" "sample" Enter "C" F10 Esc Esc "1" Enter "5" "Y" Esc "8"' \
    ./build/quillery >/dev/null
  rm -f "$dir/Output" "$dir/PRINTER.OUT"
  ./build/quillcheck "$dir/SAMPLE" >/dev/null
fi
