#!/bin/sh
# The install scripts' package-manager helpers refuse a lock timeout that is
# no whole number of seconds, naming it, instead of waiting without bound.
# Argument: the source tree.
set -u
helpers=$1/scripts/package-manager.sh
failed=0
for timeout in abc 1.5 -1 "5 s" 1234567890; do
    out=$(KALVOR_APT_LOCK_TIMEOUT="$timeout" timeout 10 sh -c ". '$helpers'; echo sourced" 2>&1)
    status=$?
    case $status:$out in
        2:*"KALVOR_APT_LOCK_TIMEOUT must be a whole number of seconds"*"not '$timeout'"*) ;;
        *) echo "FAIL: KALVOR_APT_LOCK_TIMEOUT='$timeout': status $status: $out"; failed=1 ;;
    esac
done
for timeout in 0 300 999999999; do
    out=$(KALVOR_APT_LOCK_TIMEOUT="$timeout" sh -c ". '$helpers'; echo sourced" 2>&1)
    [ "$out" = sourced ] || { echo "FAIL: KALVOR_APT_LOCK_TIMEOUT='$timeout': $out"; failed=1; }
done
exit $failed
