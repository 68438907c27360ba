#!/usr/bin/env bash
# The man pages format without a warning, are the escaped form of their UTF-8 sources, show their
# Chinese text, and name every subcommand, option and setting the programs have.
# Usage: man_pages_test.sh SOURCE_DIR
set -uo pipefail
root=$1
man_dir=$root/packaging/man
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for page in qhkj.1 qhkj-tool.1; do
  # As lintian and a reader's groff see it: no preconv, every warning on.
  warnings=$(groff -ww -z -man -Tutf8 "$man_dir/$page" 2>&1) || fail "groff exits $? on $page"
  [[ -z $warnings ]] || fail "groff warns on $page: $warnings"
  # As man(1) formats it, through preconv, at the usual widths.
  for width in 70 80 120; do
    warnings=$(groff -k -ww -z -man -Tutf8 -rLL=${width}n "$man_dir/$page" 2>&1)
    [[ -z $warnings ]] || fail "groff warns on $page at $width columns: $warnings"
  done
done

"$man_dir/escape.sh" --check || fail "an installed page differs from its UTF-8 source"

# The Chinese text comes out as Chinese, not as escapes or mojibake.
text=$(groff -man -Tutf8 "$man_dir/qhkj.1" 2>/dev/null)
[[ $text == *"校验电子询标文件的数据结构"* ]] || fail "qhkj.1 does not show its Chinese text"
text=$(groff -man -Tutf8 "$man_dir/qhkj-tool.1" 2>/dev/null)
[[ $text == *"纯净模式"* ]] || fail "qhkj-tool.1 does not show its Chinese text"
if command -v man >/dev/null; then
  shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_dir/qhkj.1" 2>&1)
  [[ $shown == *"计价系统维护工具的命令行"* ]] || fail "man -l qhkj.1 shows: ${shown:0:200}"
fi

# Every subcommand of main.cpp has its own subsection, every option of the command line is described.
qhkj_page=$(<"$man_dir/qhkj.1")
commands=$(grep -oE '{"[a-z]+", qhkj::cli::' "$root/src/cli/main.cpp" | grep -oE '"[a-z]+"' | tr -d '"')
[[ -n $commands ]] || fail "no subcommand found in src/cli/main.cpp"
for command in $commands; do
  grep -qE "^\.SS \"?$command( |\"|$)" "$man_dir/qhkj.1" || fail "qhkj.1 has no subsection for $command"
done
options=$(cat "$root"/src/cli/*.cpp | grep -oE '"--[a-z][a-z-]*' | tr -d '"' | sort -u)
[[ -n $options ]] || fail "no option found in src/cli"
for option in $options; do
  escaped=${option//-/\\-}
  [[ $qhkj_page == *"$escaped"* ]] || fail "qhkj.1 does not describe $option"
done

# Every environment variable the window program's platform reads is described.
tool_page=$(<"$man_dir/qhkj-tool.1")
variables=$(grep -oE '(environment|xdgDir)\("[A-Z_0-9]+"' "$root/src/platform/posix/posix_platform.cpp" |
  grep -oE '"[A-Z_0-9]+"' | tr -d '"' | sort -u)
[[ -n $variables ]] || fail "no environment variable found in posix_platform.cpp"
for variable in $variables; do
  [[ $tool_page == *"$variable"* ]] || fail "qhkj-tool.1 does not describe $variable"
done

((failures == 0)) && echo "man pages pass"
((failures == 0))
