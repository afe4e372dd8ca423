#!/usr/bin/env bash
# Fuzzes every reader of outside order files (CSV, XLSX/XLSM, XLSB, XLS) and
# the import's column mapping with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
# usage: scripts/fuzz.sh [SECONDS]   (each target runs SECONDS, default 60)
#
# FUZZ_JOBS targets run at once (default 3, fewer on a smaller machine). Each target starts from the files
# the tests make, the regression files in tests/fixtures/fuzz/<target> and what
# earlier runs found (build-fuzz/corpus/<target>). A crash fails the run and is
# left in build-fuzz/findings/<target>/; inputs that only run out of memory or
# time are listed but do not stop the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores < 3 ? cores : 3))}
BUILD_DIR=${BUILD_DIR:-build}
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
TARGETS=(csv xlsx xlsb xls order_columns)

if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" --target make_fuzz_seeds
cmake -S tests/fuzz -B "$FUZZ_DIR" -G Ninja >/dev/null
cmake --build "$FUZZ_DIR"

seeds="$FUZZ_DIR/seeds"
rm -rf "$seeds"
"$BUILD_DIR/tests/make_fuzz_seeds" "$seeds"
# Uncompressed copies of the ZIP packages let mutations reach their parts.
/usr/bin/python3 - "$seeds" <<'EOF'
import pathlib, sys, zipfile
for package in list(pathlib.Path(sys.argv[1]).glob("xls[xb]/*.xls[xmb]")):
    stored = package.with_name("stored-" + package.name)
    with zipfile.ZipFile(package) as source, zipfile.ZipFile(stored, "w", zipfile.ZIP_STORED) as copy:
        for item in source.infolist():
            copy.writestr(item.filename, source.read(item.filename))
EOF

run_target() {
  local target=$1
  local corpus="$FUZZ_DIR/corpus/$target" findings="$FUZZ_DIR/findings/$target"
  local fixtures="tests/fixtures/fuzz/$target"
  mkdir -p "$corpus" "$findings" "$fixtures"
  local max_len=4096
  [[ $target == xls* ]] && max_len=20000
  # Fork mode goes on past inputs that exhaust memory or time; a crash ends it.
  "$FUZZ_DIR/fuzz_$target" "$corpus" "$seeds/$target" "$fixtures" \
    -fork=1 -ignore_ooms=1 -ignore_timeouts=1 -ignore_crashes=0 \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -artifact_prefix="$findings/" >"$FUZZ_DIR/$target.log" 2>&1
}

status=0
running=0
declare -A pids
for target in "${TARGETS[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  pids[$target]=$!
  running=$((running + 1))
done

for target in "${TARGETS[@]}"; do
  result=ok
  wait "${pids[$target]}" || result=FAILED
  log="$FUZZ_DIR/$target.log"
  # The last status line of the fork-mode driver: executions, coverage, findings.
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  echo "fuzz $target: $result  ${last:-no status line}"
  if [[ $result == FAILED ]]; then
    status=1
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -n 20 || true
    echo "  full log: $log; inputs: $FUZZ_DIR/findings/$target/"
  fi
  oom=$(ls "$FUZZ_DIR/findings/$target" 2>/dev/null | grep -cE '^(oom|timeout|slow-unit)-' || true)
  ((oom == 0)) || echo "  $oom input(s) ran out of memory or time: $FUZZ_DIR/findings/$target/"
done
exit $status
