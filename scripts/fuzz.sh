#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each on a copy of its seed corpus for SECONDS (default 60). Prints runs, speed, coverage and corpus
# size per target; exits 1 when any target finds a crash, a sanitizer report or a broken check.
#
#   scripts/fuzz.sh [SECONDS]
#
# QHKJ_FUZZ_BUILD_DIR  build folder (default build-fuzz); the runs work in its "work" folder
# QHKJ_FUZZ_TARGETS    targets to run (default: inquiry_file pricing_header backup_naming)
# QHKJ_FUZZ_JOBS       targets run at the same time (default 1)
#
# A finding is kept as work/<target>/findings/crash-… ; copy it to tests/fuzz/regressions/<target>/
# once fixed so that the ordinary tests replay it.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "用法: scripts/fuzz.sh [秒数]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QHKJ_FUZZ_BUILD_DIR:-$root/build-fuzz}"
read -r -a targets <<<"${QHKJ_FUZZ_TARGETS:-inquiry_file pricing_header backup_naming}"
jobs="${QHKJ_FUZZ_JOBS:-1}"

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "找不到 $tool：请先运行 ./test 或安装 clang 与 libclang-rt-dev" >&2
    exit 2
  fi
done

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DQHKJ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target fuzz_targets

# Inputs larger than any sensible case only slow the search down.
max_len() {
  case "$1" in
    inquiry_file) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

run_target() {
  local target="$1"
  local work="$build/work/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings" "$work/tmp"
  cp "$root/tests/fuzz/corpus/$target/"* "$work/corpus/"
  if [ -d "$root/tests/fuzz/regressions/$target" ]; then
    cp "$root/tests/fuzz/regressions/$target/"* "$work/corpus/" 2>/dev/null || true
  fi
  local options=(
    -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=2048
    -max_len="$(max_len "$target")" -artifact_prefix="$work/findings/"
  )
  [ -f "$root/tests/fuzz/$target.dict" ] && options+=(-dict="$root/tests/fuzz/$target.dict")
  local status=0
  TMPDIR="$work/tmp" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bin/fuzz_$target" "${options[@]}" "$work/corpus" >"$work/log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}

running=0
for target in "${targets[@]}"; do
  if [ ! -d "$root/tests/fuzz/corpus/$target" ]; then
    echo "未知的模糊测试目标：$target" >&2
    exit 2
  fi
  echo "模糊测试 $target：${seconds} 秒 ..."
  run_target "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

stat_of() { sed -n "s/^stat::$1: *//p" "$2" | tail -n 1; }

failed=0
# Chinese captions are two columns wide on a terminal: the header is laid out by hand.
echo '目标                 执行次数      次/秒     覆盖     特征       语料  结果'
for target in "${targets[@]}"; do
  work="$build/work/$target"
  log="$work/log"
  status="$(cat "$work/status" 2>/dev/null || echo 1)"
  runs="$(stat_of number_of_executed_units "$log")"
  speed="$(stat_of average_exec_per_sec "$log")"
  last="$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  corpus="$(find "$work/corpus" -type f | wc -l)"
  findings=("$work"/findings/*)
  if [ "$status" -eq 0 ] && [ ! -e "${findings[0]}" ]; then
    outcome="无发现"
  else
    outcome="发现问题（退出码 $status），见 $log 与 $work/findings/"
    failed=1
  fi
  printf '%-16s %12s %10s %8s %8s %10s  %s\n' "$target" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" \
    "$corpus" "$outcome"
done
exit "$failed"
