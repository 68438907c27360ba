#!/usr/bin/env bash
# Drives the qhkj completion function as bash does (COMP_WORDS, COMP_CWORD) and checks COMPREPLY.
# Usage: completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
# shellcheck source=/dev/null
source "$1" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir 子文件夹
touch 投标1.bsx 大写.BSX 备份.bak 旧.BAK 报价.bsy 清单.BSL 说明.txt 输出.sqlite 报告.pdf 表.xlsx

failures=0
# complete LINE: the words of LINE, the last one (possibly empty) being completed.
complete_line() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$1
  COMP_POINT=${#1}
  _qhkj qhkj "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

# Each case: the command line, the words that must be offered, the words that must not ("-": none).
cases=(
  "qhkj va|validate|check"
  "qhkj |validate check compare analyze report export identify restore --help --version|-"
  "qhkj re|report restore|validate"
  "qhkj validate --|--json --help --progress|--db"
  "qhkj check --j|--json|--progress"
  "qhkj compare --|--control --band --same-share --json --progress --help|--pdf"
  "qhkj analyze a.bsx --|--db --progress --help|--json"
  "qhkj report a.bsx --|--pdf --items --specialty --progress --help|--db"
  "qhkj export a.bsx --|--xlsx --with-check --progress --help|--json"
  "qhkj identify --|--help|--progress"
  "qhkj restore --|--help|--progress"
  "qhkj restore |备份.bak 旧.BAK 子文件夹|投标1.bsx 说明.txt"
  "qhkj validate |投标1.bsx 大写.BSX 子文件夹|备份.bak 说明.txt"
  "qhkj compare --control |投标1.bsx 子文件夹|备份.bak"
  "qhkj identify |报价.bsy 清单.BSL 子文件夹|投标1.bsx 备份.bak"
  "qhkj analyze 投标1.bsx --db |输出.sqlite 子文件夹|投标1.bsx 报告.pdf"
  "qhkj report 投标1.bsx --pdf |报告.pdf 子文件夹|输出.sqlite"
  "qhkj export 投标1.bsx --xlsx |表.xlsx 子文件夹|投标1.bsx"
  "qhkj restore 子|子文件夹|备份.bak"
  "qhkj frobnicate |-|投标1.bsx"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r line wanted unwanted <<<"$entry"
  COMPREPLY=()
  complete_line "$line"
  offered=" ${COMPREPLY[*]} "
  for word in $wanted; do
    [[ $word == - ]] && continue
    if [[ $offered != *" $word "* ]]; then
      echo "FAIL: '$line' does not offer '$word' (offered:$offered)"
      failures=$((failures + 1))
    fi
  done
  for word in $unwanted; do
    [[ $word == - ]] && continue
    if [[ $offered == *" $word "* ]]; then
      echo "FAIL: '$line' offers '$word' (offered:$offered)"
      failures=$((failures + 1))
    fi
  done
done

# A completion that offers something for a word that matches nothing would be wrong too.
COMPREPLY=()
complete_line "qhkj restore zz"
if ((${#COMPREPLY[@]})); then
  echo "FAIL: 'qhkj restore zz' offers ${COMPREPLY[*]}"
  failures=$((failures + 1))
fi

if ! complete -p qhkj | grep -q -- '-F _qhkj'; then
  echo "FAIL: the completion is not registered for qhkj"
  failures=$((failures + 1))
fi

((failures == 0)) && echo "all completion cases pass"
((failures == 0))
