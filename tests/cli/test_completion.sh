#!/usr/bin/env bash
# The bash completion against the built qhtool: commands, options of a command, the
# params subcommands and the port's values.
# Usage: test_completion.sh COMPLETION_FILE QHTOOL
set -u
source "$1"
tool=$2
failed=0

# expect "WORDS..." "EXPECTED (one per line, sorted)"
expect() {
  local words=$1 want=$2 got
  read -ra COMP_WORDS <<<"$words"
  COMP_WORDS=("$tool" "${COMP_WORDS[@]}")
  # A trailing blank asks for the next word.
  [[ $words == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _qhtool
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  if [ "$got" != "$want" ]; then
    echo "FAILED: qhtool $words<TAB>"
    echo "  want: $(tr '\n' ' ' <<<"$want")"
    echo "  got:  $(tr '\n' ' ' <<<"$got")"
    failed=1
  fi
}

expect "upd" "update"
expect "eep" "eeprom-reinit"
expect "--settings x.ini mon" "monitor"
expect "params " "$(printf '%s\n' backup diff read restore show write)"
expect "update fw.hex --no-" "$(printf '%s\n' --no-backup --no-verify)"
expect "ports --j" "--json"
expect "update fw.hex --port a" "$(printf '%s\n' all auto)"
exit $failed
