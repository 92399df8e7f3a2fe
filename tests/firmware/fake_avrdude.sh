#!/bin/sh
# Stand-in for avrdude: records the folder it runs in and its arguments (one per
# line) in $QH_FAKE_AVRDUDE_LOG, then talks on its error stream in chunks.
# QH_FAKE_AVRDUDE_MODE: "gate" waits for the file $QH_FAKE_AVRDUDE_GATE after the
# first chunk; "hang" never ends by itself after it.
{ pwd -P; printf '%s\n' "$@"; } > "${QH_FAKE_AVRDUDE_LOG:-/dev/null}"
printf 'chunk-1 reading\n' >&2
case "${QH_FAKE_AVRDUDE_MODE:-}" in
gate)
    n=0
    while [ ! -e "$QH_FAKE_AVRDUDE_GATE" ]; do
        sleep 0.05
        n=$((n + 1))
        if [ "$n" -gt 600 ]; then
            printf 'gate never opened\n' >&2
            exit 3
        fi
    done
    ;;
hang)
    exec sleep 120
    ;;
*)
    sleep 0.2
    ;;
esac
printf 'chunk-2 writing\n' >&2
sleep 0.2
printf 'stdout text\n'
printf 'chunk-3 done\n' >&2
exit 1
