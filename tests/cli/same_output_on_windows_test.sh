#!/usr/bin/env bash
# qhkj.exe under wine against the Linux qhkj: every run below must give the same standard output,
# standard error, exit status and written files on both.
#   same_output_on_windows_test.sh LINUX_QHKJ WINDOWS_QHKJ SAMPLE
# Differences that are the systems' own and not the program's are taken out before comparing:
# Windows line ends (a console program writes text in text mode) and the way each system spells the
# same folder (restore prints a full path).
set -uo pipefail
linux="$(realpath "$1")" windows="$(realpath "$2")" sample="$(realpath "$3")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# --- The files: the same fixture folder for each system ------------------------------------------
fixtures="$work/fixtures"
mkdir -p "$fixtures/预算/ProjectBackup"
cp "$sample" "$fixtures/sample.bsx"
# A copy whose name is Chinese, so that arguments and paths outside ASCII are covered.
cp "$sample" "$fixtures/样例.bsx"
# The sample in GB2312, declared so.
sed '1s/encoding="[^"]*"/encoding="GB2312"/' "$sample" | iconv -f UTF-8 -t GB2312 > "$fixtures/gb2312.bsx" ||
  fail "the sample cannot be written in GB2312"
# The sample in GB18030. Only characters GBK has: wine lacks the code page of the others (the
# platform's tests check those where the system has it).
sed '1s/encoding="[^"]*"/encoding="GB18030"/' "$sample" | iconv -f UTF-8 -t GB18030 > "$fixtures/gb18030.bsx" ||
  fail "the sample cannot be written in GB18030"
# Not well-formed: the sample cut in the middle of an element.
head -c 2500 "$sample" > "$fixtures/broken.bsx"
# A pricing file with a GBK first line, and one that is not the suite's.
printf 'QHKJ BSY 2025010V2025 \xb9\xa4\xb3\xcc\r\nsecond line' > "$fixtures/预算/工程.bsy"
printf 'hello\r\n' > "$fixtures/预算/other.bsl"
# Backups: one of a pricing file, one of something else.
printf 'QHKJ BSL 2025010V2020\nbody' > "$fixtures/预算/ProjectBackup/工程A.bsy.bak"
printf 'not a backup\n' > "$fixtures/预算/ProjectBackup/x.bak"

# Each case: a name, then qhkj's words. Runs in its own copy of the fixtures, from that folder.
cases=(
  "validate-sample|validate sample.bsx"
  "validate-chinese-name|validate 样例.bsx"
  "validate-gb2312|validate gb2312.bsx"
  "validate-gb18030|validate gb18030.bsx"
  "validate-broken|validate broken.bsx"
  "validate-missing|validate missing.bsx"
  "validate-json|validate --json sample.bsx gb2312.bsx broken.bsx missing.bsx"
  "check-sample|check sample.bsx"
  "check-json|check --json sample.bsx gb2312.bsx broken.bsx"
  "analyze-sample|analyze sample.bsx --db 样例.sqlite"
  "analyze-gb2312|analyze gb2312.bsx --db gb2312.sqlite"
  "analyze-gb18030|analyze gb18030.bsx --db gb18030.sqlite"
  "analyze-broken|analyze broken.bsx --db broken.sqlite"
  "export-sample|export sample.bsx --xlsx 样例.xlsx --with-check"
  "export-gb2312|export gb2312.bsx --xlsx gb2312.xlsx"
  "compare-json|compare --json --control sample.bsx gb2312.bsx 样例.bsx"
  "compare-text|compare sample.bsx 样例.bsx"
  "identify-pricing|identify 预算/工程.bsy"
  "identify-other|identify 预算/other.bsl"
  "identify-missing|identify 预算/missing.bsy"
  "restore-backup|restore 预算/ProjectBackup/工程A.bsy.bak"
  "restore-not-a-backup|restore 预算/ProjectBackup/x.bak"
  "unknown-option|validate --frobnicate sample.bsx"
)

# Writes what one run gave into $1/../result: status, output, error, then every file the run wrote
# or changed with its content (SQLite databases as their SQL text, workbooks as their sheets and
# strings: their document properties hold the time they were made).
runOne() {
  local dir="$1" program="$2" root_native="$3"
  shift 3
  local status
  local runner=()
  [[ "$program" == *.exe ]] && runner=(wine)
  (cd "$dir" && "${runner[@]}" "$program" "$@" > ../out.txt 2> ../err.txt)
  status=$?
  {
    echo "status $status"
    echo "--- out"
    cat "$dir/../out.txt"
    echo "--- err"
    cat "$dir/../err.txt"
    (cd "$dir" && find . -type f | LC_ALL=C sort) | while read -r file; do
      cmp -s "$dir/$file" "$fixtures/$file" && continue
      echo "--- file $file"
      case "$file" in
        *.sqlite) sqlite3 "$dir/$file" .dump ;;
        *.xlsx) unzip -Z1 "$dir/$file" | LC_ALL=C sort
          unzip -p "$dir/$file" xl/workbook.xml xl/sharedStrings.xml 'xl/worksheets/*.xml' ;;
        *) cat "$dir/$file" ;;
      esac
    done
  } | tr -d '\r' | tr '\\' / | awk -v a="${root_native//\\//}" -v b="$dir" '
      { while ((i = index($0, a)) > 0) $0 = substr($0, 1, i - 1) "<folder>" substr($0, i + length(a))
        while ((i = index($0, b)) > 0) $0 = substr($0, 1, i - 1) "<folder>" substr($0, i + length(b))
        print }' > "$dir/../result"
}

for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  read -r -a words <<<"${entry#*|}"
  for side in linux windows; do
    mkdir -p "$work/$name/$side"
    cp -r "$fixtures" "$work/$name/$side/files"
  done
  lin="$work/$name/linux/files"
  win="$work/$name/windows/files"
  runOne "$lin" "$linux" "$lin" "${words[@]}"
  runOne "$win" "$windows" "$(winepath -w "$win" 2>/dev/null)" "${words[@]}"
  if ! diff -u "$work/$name/linux/result" "$work/$name/windows/result" > "$work/$name/diff"; then
    fail "$name (qhkj ${entry#*|}): Linux and Windows differ"
    head -n 40 "$work/$name/diff" >&2
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures of ${#cases[@]} cases differ" >&2
  exit 1
fi
echo "${#cases[@]} cases give the same output on Linux and Windows"
