#!/bin/sh
# Formats each manual page for the terminal devices with every groff warning
# on, and fails when groff has anything to say about one of them.
# Usage: lint_man.sh GROFF PAGE...
groff=$1
shift
status=0
for page in "$@"; do
    for device in ps utf8 ascii; do
        warnings=$("$groff" -ww -z -man -T"$device" "$page" 2>&1)
        if [ $? -ne 0 ] || [ -n "$warnings" ]; then
            echo "$page (-T$device):"
            echo "$warnings"
            status=1
        fi
    done
done
exit $status
