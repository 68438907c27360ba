#!/usr/bin/env bash
# Without a display the window cannot open, so the tool's main job runs on the command line instead:
# an inquiry file is checked and its analysis report written to the current folder; a pricing file or
# a backup is identified. The exit status is the command's.
#   run-without-display.sh QHKJ [FILE]      (FILE defaults to the sample inquiry file)
set -uo pipefail

qhkj="$1"
shift
root="$(cd "$(dirname "$0")/.." && pwd)"
file="${1:-$root/examples/sample.bsx}"

case "${file,,}" in
  *.bsx)
    echo "没有可用的显示，改为在命令行上运行：复核“$file”，并把解析报告写到当前文件夹。"
    "$qhkj" check "$file"
    status=$?
    # A file that cannot be read or parsed has no report.
    [ "$status" -ge 2 ] && exit "$status"
    [ "$status" -eq 0 ] && echo "数据结构校验与内容复核均未发现问题。"
    name="$(basename "$file")"
    pdf="$PWD/${name%.*}——解析报告.pdf"
    "$qhkj" report "$file" --pdf "$pdf" || exit $?
    pages="$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')"
    echo "解析报告：$pdf（共 ${pages:-?} 页）"
    exit "$status"
    ;;
  *)
    echo "没有可用的显示，改为在命令行上运行：识别“$file”。"
    exec "$qhkj" identify "$file"
    ;;
esac
