#!/bin/sh
# Writes the installed pages from their UTF-8 sources in utf8/: every non-ASCII character becomes
# a groff \[uXXXX] escape, so the pages format the same with or without preconv (groff without -k,
# mandoc, lintian) and in any locale.
#   packaging/man/escape.sh            rewrites qhkj.1 and qhkj-tool.1
#   packaging/man/escape.sh --check    fails when a page is not the escaped form of its source
set -eu
here=$(cd "$(dirname "$0")" && pwd)
status=0
for source in "$here"/utf8/*.1; do
  page="$here/$(basename "$source")"
  escaped=$(printf '.\\" Written by escape.sh from utf8/%s: edit that file, not this one.\n' "$(basename "$source")"
    preconv -r -e utf-8 "$source")
  if [ "${1:-}" = --check ]; then
    if [ "$escaped" != "$(cat "$page" 2>/dev/null)" ]; then
      echo "$page 不是 $source 的转义结果，请运行 $0" >&2
      status=1
    fi
  else
    printf '%s\n' "$escaped" >"$page"
  fi
done
exit $status
