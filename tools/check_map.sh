#!/usr/bin/env bash
# Fails when a source file of an engine layer has no row in the file table of
# docs/ARCHITECTURE.md ("What each file does"), or a row names a file that is gone,
# so that the map cannot drift from the code. Run by `./vek test` and CTest.
# Usage: check_map.sh [ROOT]   (ROOT: the tree to check, this repository by default)
#
# A row's first cell is "folder/Name, Other, ...": Name is a file's name without its
# extension; each further name is either a whole file name or the end of one whose
# beginning is a beginning of Name ("ARGB8888Blend, BlendSse2" covers
# ARGB8888BlendSse2, "VekScriptGeneral, ScreenObjects" VekScriptScreenObjects).
set -euo pipefail
if [ $# -gt 0 ]; then
  cd "$1"
else
  cd "$(dirname "$0")/.."
fi

map=docs/ARCHITECTURE.md
[ -f "$map" ] || { echo "map check: $map is missing" >&2; exit 1; }
layers=(platform foundation imaging sound script shell screens app)

# Every "folder name" pair the table covers, one a line.
covered=$(awk '
  /^## What each file does/ { on = 1; next }
  on && /^## / { on = 0 }
  on && /^\| [a-z]+\/[^|]*\|/ {
    cell = $0; sub(/^\| /, "", cell); sub(/ *\|.*$/, "", cell)
    slash = index(cell, "/"); folder = substr(cell, 1, slash - 1)
    n = split(substr(cell, slash + 1), names, /, */)
    for (i = 1; i <= n; i++) print folder, names[1], names[i]
  }' "$map")

failures=0
declare -A listed
while read -r folder first name; do
  [ -n "$folder" ] || continue
  found=""
  if [ -e "$folder/$name.cpp" ] || [ -e "$folder/$name.h" ]; then
    found=$name
  else
    for f in "$folder"/*.cpp "$folder"/*.h; do
      [ -e "$f" ] || continue
      base=$(basename "$f"); base=${base%.*}
      prefix=${base%"$name"}
      if [ "$prefix" != "$base" ] && [ "${first#"$prefix"}" != "$first" ]; then
        found=$base
        break
      fi
    done
  fi
  [ -n "$found" ] && listed["$folder/$found"]=1
  if [ -z "$found" ]; then
    echo "map check: $map names $folder/$name, which no source file is" >&2
    failures=$((failures + 1))
  fi
done <<<"$covered"

for layer in "${layers[@]}"; do
  for f in "$layer"/*.cpp "$layer"/*.h; do
    [ -e "$f" ] || continue
    base=$(basename "$f"); base=${base%.*}
    if [ -z "${listed["$layer/$base"]:-}" ]; then
      echo "map check: $f has no row in the file table of $map" >&2
      failures=$((failures + 1))
    fi
  done
done

if [ "$failures" -gt 0 ]; then
  echo "map check: $failures fault(s)" >&2
  exit 1
fi
echo "map check: every source file has its row"
