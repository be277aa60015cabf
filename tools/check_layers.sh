#!/usr/bin/env bash
# Fails when a file includes a header it must not see; run by `./vek test` and CTest.
# Usage: check_layers.sh [ROOT]   (ROOT: the tree to check, this repository by default)
#
# Engine layers, lowest first: platform < foundation < imaging, sound < script <
# shell < screens < app. imaging and sound sit beside each other and do not include
# one another. Each rule below names what a folder may include; anything else fails.
#
#   engine layers   their own layer and the layers below. Angle-bracket headers only
#                   from the C++ and C standard libraries and the compiler's
#                   intrinsics; every outside library and every operating-system header
#                   belongs to platform/, which alone may include them.
#   tests/<layer>/  that layer and below (a test sees no more than its code does), the
#                   test services of tools/lib and the files of tests/<layer>/ for the
#                   same layers; outside libraries only in tests/platform/, which checks
#                   the wrappers against the libraries they wrap, and tests/shell/,
#                   which raises display events only SDL can make and reads the frames a
#                   headless run dumps with libpng, apart from the engine's decoder;
#                   operating-system headers to set up what the code meets
#                   (permissions, processes). Other folders of tests/ (tools, e2e) may
#                   include every layer.
#   tools/          every layer: the writers build fixtures with outside encoders
#                   (libvorbisenc, libpng, libjpeg) independently of the engine's own
#                   decoders.
#   bench/          every layer, and outside libraries as yardsticks.
#   fuzz/           every layer and tools/lib, operating-system headers, no outside
#                   library: the targets reach libraries through the engine's wrappers.
#
# Everywhere: a project header is named in double quotes from the repository's root
# ("script/VekScriptLib.h"), never in angle brackets and never relative ("../x.h"); an
# include names its header itself (a macro only in platform/, as outside libraries
# such as FreeType ask); continued lines and comments inside an
# include are read as the compiler reads them. Every C and C++ source and header
# extension is checked.
set -euo pipefail
if [ $# -gt 0 ]; then
  cd "$1"
else
  cd "$(dirname "$0")/.."
fi

declare -A rank=([platform]=0 [foundation]=1 [imaging]=2 [sound]=2 [script]=3 [shell]=4
                 [screens]=5 [app]=6)
project_re='^(platform|foundation|imaging|sound|script|shell|screens|app|tools|tests|bench|fuzz|demo)/'

# Standard C headers with a .h name; C++ standard headers have no dot at all.
std_c='assert|complex|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp|signal|stdalign|stdarg|stdbool|stddef|stdint|stdio|stdlib|string|tgmath|time|uchar|wchar|wctype'
standard_re="^([a-z_0-9]+|($std_c)\\.h|[a-z0-9]*intrin\\.h|cpuid\\.h)\$"
# Libraries the test programs, benchmarks and fuzz targets are built on themselves.
harness_re='^(gtest|gmock|benchmark|fuzzer)/'
os_re='^(unistd|fcntl|dlfcn|link|iconv|pthread|dirent|poll|spawn|pwd|grp|sched|semaphore|glob|fnmatch|termios|syslog|elf)\.h$|^(sys|netinet|arpa|linux)/'

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'
failures=0
fail() {
  echo "layer check: $1:$2: $3" >&2
  failures=$((failures + 1))
}

# layer_ok <from-rank> <from-layer> <included-layer>: may a file of from include it?
layer_ok() {
  local from_rank=$1 from=$2 to=$3
  [ "$to" = "$from" ] && return 0
  [ "${rank[$to]}" -lt "$from_rank" ]
}

# check <file> <line number> <include line>
check() {
  local file=$1 n=$2 line=$3 top=${1%%/*} rest=${1#*/}
  local sub=${rest%%/*} kind from_rank=-1 from_layer="" inc
  [ "$sub" = "$rest" ] && sub=""
  if [ -n "${rank[$top]+x}" ]; then
    kind=engine from_rank=${rank[$top]} from_layer=$top
  elif [ "$top" = tests ] && [ -n "$sub" ] && [ -n "${rank[$sub]+x}" ]; then
    kind=tests from_rank=${rank[$sub]} from_layer=$sub
  else
    kind=$top
  fi
  if ! [[ $line =~ $include_re ]]; then
    # A header named by a macro: the way FreeType's are, so only outside libraries' own.
    [ "$top" = platform ] || fail "$file" "$n" "an include names its header itself (no macro)"
    return 0
  fi
  inc=${BASH_REMATCH[2]}
  if [[ /$inc/ == */../* || /$inc/ == */./* ]]; then
    fail "$file" "$n" "$inc is relative: name it from the repository's root"
    return 0
  fi
  if [ "${BASH_REMATCH[1]}" = '"' ]; then
    local to=${inc%%/*} rest_inc=${inc#*/}
    if ! [[ $inc =~ $project_re ]]; then
      fail "$file" "$n" "\"$inc\" names no project folder (outside headers go in angle brackets)"
    elif [ -n "${rank[$to]+x}" ]; then
      if [ "$from_rank" -ge 0 ] && ! layer_ok "$from_rank" "$from_layer" "$to"; then
        fail "$file" "$n" "${from_layer} may not include $inc (a higher or sibling layer)"
      fi
    elif [ "$kind" = engine ]; then
      fail "$file" "$n" "engine code may not include $inc"
    elif [ "$to" = tests ] && [ "$kind" = tests ]; then
      local test_layer=${rest_inc%%/*}
      if [ -n "${rank[$test_layer]+x}" ] && ! layer_ok "$from_rank" "$from_layer" "$test_layer"; then
        fail "$file" "$n" "tests/${from_layer} may not include $inc (a higher or sibling layer)"
      fi
    fi
    return 0
  fi
  if [[ $inc =~ $project_re ]]; then
    fail "$file" "$n" "<$inc> is a project header: name it in double quotes"
    return 0
  fi
  [[ $inc =~ $standard_re ]] && return 0
  case $kind in
    engine)
      [ "$top" = platform ] || fail "$file" "$n" "only platform/ may include <$inc>" ;;
    tests)
      [[ $inc =~ $harness_re || $inc =~ $os_re || $from_layer = platform || $from_layer = shell ]] ||
        fail "$file" "$n" "only tests/platform/ and tests/shell/ may include <$inc>" ;;
    fuzz)
      [[ $inc =~ $harness_re || $inc =~ $os_re ]] ||
        fail "$file" "$n" "fuzz targets reach <$inc> through the engine only" ;;
  esac
  return 0
}

folders=()
for d in platform foundation imaging sound script shell screens app tests tools bench fuzz; do
  [ -d "$d" ] && folders+=("$d")
done
sources=()
if [ ${#folders[@]} -gt 0 ]; then
  while IFS= read -r -d '' f; do
    sources+=("${f#./}")
  done < <(find "${folders[@]}" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
             -o -name '*.cxx' -o -name '*.c++' -o -name '*.h' -o -name '*.hh' -o -name '*.hpp' \
             -o -name '*.hxx' -o -name '*.h++' -o -name '*.inl' -o -name '*.ipp' -o -name '*.tpp' \
             -o -name '*.inc' \) -print0 | sort -z)
fi

# Each include line as the preprocessor sees it: continued lines joined, comments
# between the directive's words taken out; printed as file:line:text.
read_includes() {
  awk '
    FNR == 1 { held = ""; }
    {
      line = $0
      if (held != "") { line = held line; held = ""; n = start } else { n = FNR }
      if (line ~ /\\$/) { held = substr(line, 1, length(line) - 1); start = n; next }
      if (line !~ /^[ \t]*#/) next
      while (match(line, /\/\*([^*]|\*+[^*\/])*\*+\//)) line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
      sub(/[ \t]*\/\/.*$/, "", line)
      if (line ~ /^[ \t]*#[ \t]*include/) print FILENAME ":" n ":" line
    }' "$@"
}

if [ ${#sources[@]} -gt 0 ]; then
  while IFS=: read -r file n line; do
    check "$file" "$n" "$line"
  done < <(read_includes "${sources[@]}")
fi

if [ "$failures" -gt 0 ]; then
  echo "layer check: $failures include(s) cross the layers" >&2
  exit 1
fi
echo "layer check: passed"
