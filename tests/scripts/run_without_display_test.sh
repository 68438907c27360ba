#!/usr/bin/env bash
# What ./run does without a display: the command line's main job on the file given, from a folder
# outside the source tree.
#   run_without_display_test.sh SCRIPT QHKJ SAMPLE
set -uo pipefail
script="$1" qhkj="$2" sample="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The sample: checked, its report written here, exit 0.
out="$("$script" "$qhkj" "$sample" 2>&1)"; rc=$?
[ "$rc" -eq 0 ] || fail "sample: exit $rc: $out"
grep -q "没有可用的显示" <<<"$out" || fail "sample: no line saying what runs instead: $out"
grep -q "均未发现问题" <<<"$out" || fail "sample: the check's result is not shown: $out"
pdf="$work/sample——解析报告.pdf"
[ -s "$pdf" ] || fail "sample: no report at $pdf"
grep -qF "解析报告：$pdf（共 " <<<"$out" || fail "sample: report path and pages not shown: $out"
pages="$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')"
[ "${pages:-0}" -gt 0 ] || fail "sample: the report has no pages"
grep -q "（共 $pages 页）" <<<"$out" || fail "sample: page count $pages not shown: $out"

# A file that is not well-formed: the check's status, no report.
printf '<Heading><a></Heading>' > "$work/broken.bsx"
out="$("$script" "$qhkj" "$work/broken.bsx" 2>&1)"; rc=$?
[ "$rc" -eq 2 ] || fail "broken: exit $rc, expected 2: $out"
[ ! -e "$work/broken——解析报告.pdf" ] || fail "broken: a report was written"

# A pricing file: identified.
printf 'QHKJ BSY 2025010V2025\r\n' > "$work/工程.bsy"
out="$("$script" "$qhkj" "$work/工程.bsy" 2>&1)"; rc=$?
expected="$("$qhkj" identify "$work/工程.bsy" 2>&1)"
[ "$rc" -eq 0 ] || fail "pricing file: exit $rc: $out"
grep -qF "$expected" <<<"$out" || fail "pricing file: identify's output missing: $out"

# A missing file: the command's failure status.
"$script" "$qhkj" "$work/none.bak" >/dev/null 2>&1; rc=$?
[ "$rc" -ne 0 ] || fail "missing backup: exit 0"

exit $((failures > 0))
