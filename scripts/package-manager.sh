# shellcheck shell=sh
# Sourced by the install scripts. Runs apt-get and dpkg so that a package
# manager busy elsewhere (an unattended upgrade, an install in another
# shell) is waited for, with a word, instead of failing at once; and so that
# a failure says what failed and the command to run again.
#
# KALVOR_APT_LOCK_TIMEOUT: seconds to wait for the package manager's locks
# (default 300).

pm_script=$(basename "$0")
pm_lock_timeout=${KALVOR_APT_LOCK_TIMEOUT:-300}
# A whole number of seconds, at most nine digits: anything else would make
# the wait's comparison fail every time and the wait never end.
case $pm_lock_timeout in
    '' | *[!0-9]* | ??????????*)
        echo "$pm_script: KALVOR_APT_LOCK_TIMEOUT must be a whole number of seconds" \
             "(at most 999999999), not '$pm_lock_timeout'" >&2
        exit 2
        ;;
esac
# apt-get and dpkg take these as POSIX record locks. apt-get waits for the
# dpkg ones when given a lock timeout, but "apt-get update" does not wait for
# the list directory's lock at all, so the scripts wait for all of them first.
pm_locks="/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
          /var/cache/apt/archives/lock"

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The command as it is to be typed: through sudo unless this is root.
pm_as_root_words() {
    if [ "$(id -u)" -ne 0 ]; then
        printf 'sudo '
    fi
    printf '%s' "$*"
}

# Prints "process PID (NAME) holds LOCK" for the first package-manager lock
# that another process holds, nothing when all are free. /proc/locks names
# each lock by device (major:minor in hex) and inode; a process waiting for
# a lock shows with "->" and holds nothing.
pm_lock_holder() {
    for lock in $pm_locks; do
        [ -e "$lock" ] || continue
        id=$(stat -c '%Hd %Ld %i' "$lock" 2>/dev/null) || continue
        # shellcheck disable=SC2086 # three numbers, split on purpose
        id=$(printf '%02x:%02x:%s' $id)
        pid=$(awk -v id="$id" '$2 != "->" && ($2 == "POSIX" || $2 == "OFDLCK") && $6 == id \
                               { print $5; exit }' /proc/locks 2>/dev/null)
        if [ -n "$pid" ]; then
            name=$(cat "/proc/$pid/comm" 2>/dev/null || echo unknown)
            echo "process $pid ($name) holds $lock"
            return
        fi
    done
}

# Waits until no other process holds a package-manager lock, saying so when
# one does; fails after the lock timeout.
pm_wait_for_locks() {
    holder=$(pm_lock_holder)
    [ -z "$holder" ] && return 0
    echo "$pm_script: the package manager is busy ($holder);" \
         "waiting up to ${pm_lock_timeout} s for it to finish" >&2
    waited=0
    while [ -n "$holder" ]; do
        if [ "$waited" -ge "$pm_lock_timeout" ]; then
            echo "$pm_script: the package manager is still busy after ${waited} s ($holder)" >&2
            return 1
        fi
        sleep 1
        waited=$((waited + 1))
        holder=$(pm_lock_holder)
        if [ -n "$holder" ] && [ $((waited % 30)) -eq 0 ]; then
            echo "$pm_script: still waiting after ${waited} s ($holder)" >&2
        fi
    done
    echo "$pm_script: the package manager is free after ${waited} s; going on" >&2
}

# pm_run WHAT COMMAND...: runs COMMAND as root once the package manager is
# free. On failure it names WHAT failed and prints the command to retry.
pm_run() {
    what=$1
    shift
    status=0
    if pm_wait_for_locks; then
        if [ "$(id -u)" -eq 0 ]; then
            DEBIAN_FRONTEND=noninteractive "$@" || status=$?
        elif command -v sudo >/dev/null 2>&1; then
            sudo "$@" || status=$?
        else
            echo "$pm_script: not root, and there is no sudo to become root" >&2
            status=1
        fi
    else
        status=1
    fi
    if [ "$status" -ne 0 ]; then
        echo "$pm_script: $what failed (exit status $status). To retry:" >&2
        echo "    $(pm_as_root_words "$@")" >&2
        echo "and then run $0 again." >&2
    fi
    return "$status"
}

# apt_get WHAT ARGS...: apt-get ARGS, waiting for another apt-get or dpkg
# instead of failing on its lock.
apt_get() {
    what=$1
    shift
    pm_run "$what" apt-get -o "DPkg::Lock::Timeout=$pm_lock_timeout" "$@"
}

# A preferences file that makes each installed package's own version its
# candidate: apt then installs what is asked without upgrading anything, or
# says it cannot.
pm_keep_prefs() {
    pm_prefs=$(mktemp)
    printf 'Package: *\nPin: release a=now\nPin-Priority: 1001\n' >"$pm_prefs"
}

# What "apt-get install" of PACKAGE... would do here, from apt's simulation
# (no root needed), with the apt options in $pm_apt_options: pm_sim_new gets
# the names it installs, pm_sim_upgrades "NAME OLD->NEW" for each installed
# package it upgrades. Fails when apt cannot install them.
pm_simulate() {
    # shellcheck disable=SC2086 # options are words
    pm_sim=$(apt-get $pm_apt_options -s -q install -y --no-install-recommends "$@" 2>&1) ||
        return 1
    pm_sim_new=$(printf '%s\n' "$pm_sim" | awk '$1 == "Inst" && $3 !~ /^\[/ { print $2 }')
    pm_sim_upgrades=$(printf '%s\n' "$pm_sim" | awk '$1 == "Inst" && $3 ~ /^\[/ {
        gsub(/[][]/, "", $3); gsub(/[(]/, "", $4); printf " %s %s->%s", $2, $3, $4 }')
}

# pm_install_keeping WHAT PACKAGE...: installs PACKAGE... (without what
# they merely recommend), first saying how many packages and megabytes that
# is. Installed packages keep their versions where apt can do without
# upgrading them; where it cannot, the upgrades are named first.
pm_install_keeping() {
    what=$1
    shift
    pm_keep_prefs
    pm_apt_options="-o Dir::Etc::Preferences=$pm_prefs"
    if ! pm_simulate "$@"; then
        pm_apt_options=""
        if ! pm_simulate "$@"; then
            rm -f "$pm_prefs"
            printf '%s\n' "$pm_sim" | tail -n 3 >&2
            return 1
        fi
    fi
    count=$(printf '%s\n' "$pm_sim_new" | grep -c . || true)
    # shellcheck disable=SC2086 # one word per package
    sizes=$(apt-cache show --no-all-versions $pm_sim_new 2>/dev/null |
        awk '/^Size:/ { d += $2 } /^Installed-Size:/ { i += $2 }
             END { printf "%.1f MB to download, %.1f MB on disk", d / 1e6, i * 1024 / 1e6 }')
    echo "$pm_script: $what: installing $count packages ($sizes)"
    if [ -n "$pm_sim_upgrades" ]; then
        echo "$pm_script: it needs newer versions of installed packages, so it upgrades:$pm_sim_upgrades"
    elif [ -n "$pm_apt_options" ]; then
        echo "$pm_script: every installed package keeps its version"
    fi
    status=0
    # shellcheck disable=SC2086
    apt_get "installing $what" $pm_apt_options install -y -q --no-install-recommends "$@" ||
        status=$?
    rm -f "$pm_prefs"
    return "$status"
}
