#!/bin/sh
# Stand-in for avrdude: records the folder it runs in and its arguments (one per
# line) in $QH_FAKE_AVRDUDE_LOG, and every call after the other in
# $QH_FAKE_AVRDUDE_LOG.calls (each call's arguments on one line, blank-separated).
# A call that only reads (-U mem:r:FILE:fmt) answers at once: each FILE gets known
# bytes, and it ends with 0 (QH_FAKE_AVRDUDE_READ=fail: nothing written, exit 1).
# Any other call talks on its error stream in chunks and ends with
# $QH_FAKE_AVRDUDE_EXIT (1 unless set). QH_FAKE_AVRDUDE_MODE: "gate" waits for the
# file $QH_FAKE_AVRDUDE_GATE after the first chunk; "hang" never ends by itself after it.
{ pwd -P; printf '%s\n' "$@"; } > "${QH_FAKE_AVRDUDE_LOG:-/dev/null}"
if [ -n "${QH_FAKE_AVRDUDE_LOG:-}" ]; then
    printf '%s\n' "$*" >> "$QH_FAKE_AVRDUDE_LOG.calls"
fi

reads=0
others=0
for a in "$@"; do
    case "$a" in
    *:r:*) reads=1 ;;
    *:w:* | *:v:*) others=1 ;;
    esac
done

if [ "$reads" = 1 ] && [ "$others" = 0 ]; then
    if [ "${QH_FAKE_AVRDUDE_READ:-}" = fail ]; then
        printf 'avrdude: initialization failed, rc=-1\n' >&2
        exit 1
    fi
    for a in "$@"; do
        case "$a" in
        *:r:*)
            mem=${a%%:*}
            rest=${a#*:r:}
            file=${rest%:*}
            case "$mem" in
            eeprom) printf ':10000000010203040506070809101112131415163E\n:00000001FF\n' > "$file" ;;
            flash) printf ':10000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF78\n:00000001FF\n' > "$file" ;;
            *) printf '0xfd\n' > "$file" ;;
            esac
            printf 'avrdude: reading %s memory into %s\n' "$mem" "$file" >&2
            ;;
        esac
    done
    exit 0
fi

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
exit "${QH_FAKE_AVRDUDE_EXIT:-1}"
