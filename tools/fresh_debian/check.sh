#!/usr/bin/env bash
# Runs a revision of a git repository through its tests in a fresh Debian 12 root under chroot,
# the way a new machine would: nothing installed but make, so the project's own files must
# install everything else. Each run starts from a new copy of a pristine root.
#
#   check.sh [options] REPO [REV [RUNS]]
#   check.sh --make-pristine [MIRROR]
#
#   -r, --rev REV         revision to test (default HEAD of REPO)
#   -n, --runs N          number of runs, each in a new root (default 1)
#   -b, --busy            keep every host CPU busy (one shell loop per core) during the runs
#   -c, --command CMD     what to run in the clone (default: CI=true make test)
#   -e, --env NAME=VALUE  extra variable for the command (repeatable); it otherwise gets only
#                         PATH and HOME
#   -s, --shared DIR      folder copied read-only beside the clone as /root/<name of DIR>
#                         (default: REPO/../shared when it exists)
#       --no-shared       copy no folder beside the clone
#   -t, --timeout SECS    stop a run after SECS seconds (default 5400)
#   -k, --keep            keep each run's root for a look afterwards (default: removed)
#       --pristine TAR    pristine root (default /var/tmp/fresh-debian/pristine.tar, or $PRISTINE)
#       --runs-dir DIR    roots and logs (default /var/tmp/fresh-debian/runs, or $RUNS_DIR)
#       --make-pristine   debootstrap a minbase bookworm root with make into TAR and exit;
#                         MIRROR defaults to the first URI of the host's Debian sources
#
# Each run N writes DIR/run-N.log (every line stamped with seconds since the run began) and
# prints pass/fail, duration, the time of each make-echoed cmake/ctest step and the tests ctest
# reported as failed. Exit status: 0 when every run passed.
set -euo pipefail

pristine=${PRISTINE:-/var/tmp/fresh-debian/pristine.tar}
runs_dir=${RUNS_DIR:-/var/tmp/fresh-debian/runs}
rev=HEAD
runs=1
busy=false
keep=false
command='CI=true make test'
timeout_secs=5400
shared=auto
make_pristine=false
extra_env=()
positional=()

usage() { sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"; }

while [ $# -gt 0 ]; do
    case "$1" in
    -r | --rev) rev=$2; shift 2 ;;
    -n | --runs) runs=$2; shift 2 ;;
    -b | --busy) busy=true; shift ;;
    -c | --command) command=$2; shift 2 ;;
    -e | --env) extra_env+=("$2"); shift 2 ;;
    -s | --shared) shared=$2; shift 2 ;;
    --no-shared) shared=none; shift ;;
    -t | --timeout) timeout_secs=$2; shift 2 ;;
    -k | --keep) keep=true; shift ;;
    --pristine) pristine=$2; shift 2 ;;
    --runs-dir) runs_dir=$2; shift 2 ;;
    --make-pristine) make_pristine=true; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "unknown option $1" >&2; usage >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
    esac
done

[ "$(id -u)" = 0 ] || { echo "needs root (chroot, mount)" >&2; exit 2; }

# --- mounts and processes of the root in use, undone by the trap whatever happens -------------

root=""
mounted=()
busy_pids=()

mount_in() { # mount_in TARGET ARGS...: mounts and remembers it, private so nothing spreads
    local target=$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
    mount --make-private "$target"
}

mounts_under() { # lists what /proc/mounts still has at or under $1
    awk -v r="$1" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts
}

end_root_processes() { # processes chrooted into $1 (started by this run): TERM, then KILL
    local r=$1 p pids signal
    for signal in TERM KILL; do
        pids=()
        for p in /proc/[0-9]*; do
            [ "$(readlink "$p/root" 2>/dev/null)" = "$r" ] && pids+=("${p#/proc/}")
        done
        [ ${#pids[@]} -eq 0 ] && return 0
        for p in "${pids[@]}"; do
            echo "left running, sending $signal: $p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"
        done
        kill -s "$signal" "${pids[@]}" 2>/dev/null || true
        sleep 2
    done
}

release_root() {
    [ -n "$root" ] || return 0
    end_root_processes "$root"
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    mounted=()
    local left
    left=$(mounts_under "$root")
    if [ -n "$left" ]; then
        echo "still mounted, lazily unmounting: $left" >&2
        echo "$left" | sort -r | while read -r m; do umount -l "$m" || true; done
    fi
}

stop_busy() {
    [ ${#busy_pids[@]} -gt 0 ] || return 0
    kill "${busy_pids[@]}" 2>/dev/null || true
    wait "${busy_pids[@]}" 2>/dev/null || true
    busy_pids=()
}

cleanup() {
    [ -n "${fifo:-}" ] && rm -f "$fifo"
    release_root
    stop_busy
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

remove_root() { # only once nothing is mounted inside, and never across into another file system
    local r=$1
    if [ -n "$(mounts_under "$r")" ]; then
        echo "not removing $r: something is still mounted there" >&2
        return 1
    fi
    rm -rf --one-file-system "$r"
}

# --- the pristine root ------------------------------------------------------------------------

if $make_pristine; then
    mirror=${positional[0]:-}
    if [ -z "$mirror" ]; then
        mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
        mirror=${mirror:-http://deb.debian.org/debian}
    fi
    command -v debootstrap >/dev/null || { echo "needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }
    mkdir -p "$(dirname "$pristine")"
    root=$(mktemp -d "$pristine.root.XXXXXX")
    chmod 755 "$root" # mktemp's 0700 would lock the root's own users (_apt, nobody) out
    debootstrap --variant=minbase bookworm "$root" "$mirror"
    # apt in the root reads the same sources as the host's, where their keys are there too.
    copied=0
    for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # Binary package sources only: a fresh machine has no deb-src lines.
        case "$f" in
        *.sources) awk '/^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") f = 1 } END { exit !f }' "$f" || continue ;;
        *.list) grep -q '^deb ' "$f" || continue ;;
        esac
        keys=$(sed -n 's/^Signed-By: *//p; s/.*signed-by=\([^] ]*\).*/\1/p' "$f")
        ok=true
        for k in $keys; do [ -f "$root$k" ] || ok=false; done
        if $ok; then
            cp "$f" "$root/etc/apt/sources.list.d/"
            copied=$((copied + 1))
        else
            echo "leaving out $f: its key is not in the root" >&2
        fi
    done
    [ "$copied" -gt 0 ] && rm -f "$root/etc/apt/sources.list"
    # As on the host: packages installed in a chroot must not start services.
    [ -f /usr/sbin/policy-rc.d ] && cp /usr/sbin/policy-rc.d "$root/usr/sbin/policy-rc.d"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    mount_in "$root/proc" --bind /proc
    mount_in "$root/dev" --bind /dev
    mount_in "$root/dev/pts" --bind /dev/pts
    chroot "$root" apt-get update
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends make
    chroot "$root" apt-get clean
    release_root
    rm -rf "$root/var/lib/apt/lists/"*
    : >"$root/etc/resolv.conf"
    tar --numeric-owner --xattrs -C "$root" -cpf "$pristine.tmp" .
    mv "$pristine.tmp" "$pristine"
    remove_root "$root"
    root=""
    ls -l "$pristine"
    exit 0
fi

# --- the runs ---------------------------------------------------------------------------------

[ ${#positional[@]} -ge 1 ] || { usage >&2; exit 2; }
repo=$(cd "${positional[0]}" && pwd)
[ ${#positional[@]} -ge 2 ] && rev=${positional[1]}
[ ${#positional[@]} -ge 3 ] && runs=${positional[2]}
[ -f "$pristine" ] || { echo "no pristine root at $pristine (see --make-pristine)" >&2; exit 2; }
sha=$(git -C "$repo" rev-parse --verify "$rev^{commit}")
if [ "$shared" = auto ]; then
    shared=none
    [ -d "$repo/../shared" ] && shared=$(cd "$repo/../shared" && pwd)
fi
mkdir -p "$runs_dir"
runs_dir=$(cd "$runs_dir" && pwd -P)
case "$runs_dir" in *[[:space:]]*) echo "runs dir must have no spaces" >&2; exit 2 ;; esac

stamp_lines='$| = 1; $s = $ARGV[0]; @ARGV = ();
    while (<STDIN>) { printf "[%8.1f] %s", Time::HiRes::time() - $s, $_ }'

if $busy; then
    for ((i = 0; i < $(nproc); i++)); do
        sh -c 'while :; do :; done' &
        busy_pids+=($!)
    done
    echo "busy: ${#busy_pids[@]} loops (pids ${busy_pids[*]})"
fi

passed=0
failed=0
for ((run = 1; run <= runs; run++)); do
    n=1
    # A new number: neither a root nor a log of an earlier run has it.
    until [ ! -e "$runs_dir/run-$n.log" ] && mkdir "$runs_dir/run-$n" 2>/dev/null; do n=$((n + 1)); done
    root="$runs_dir/run-$n"
    log="$runs_dir/run-$n.log"
    {
        echo "repo: $repo"
        echo "rev: $rev ($sha)"
        echo "command: $command"
        echo "busy: $busy; host cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"
        echo "started: $(date -u '+%F %T UTC')"
    } >"$log"

    tar --numeric-owner --xattrs -xpf "$pristine" -C "$root"
    chmod 755 "$root"
    git clone -q --no-hardlinks "$repo" "$root/root/project"
    git -C "$root/root/project" checkout -q --detach "$sha"
    if [ "$shared" != none ]; then
        cp -a "$shared" "$root/root/$(basename "$shared")"
        chmod -R a-w "$root/root/$(basename "$shared")"
    fi
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"

    mount_in "$root/proc" --bind /proc
    mount_in "$root/sys" --bind /sys
    mount_in "$root/dev" --bind /dev
    mount_in "$root/dev/pts" --bind /dev/pts
    mount_in "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
    mount_in "$root/tmp" -t tmpfs -o mode=1777,nosuid,nodev tmpfs

    fifo="$runs_dir/run-$n.pipe"
    mkfifo "$fifo"
    start=$(date +%s.%N)
    perl -MTime::HiRes -e "$stamp_lines" "$start" <"$fifo" >>"$log" &
    stamper=$!
    set +e
    timeout -k 30 "$timeout_secs" chroot "$root" /usr/bin/env -i \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        "${extra_env[@]}" /bin/sh -c "cd /root/project && $command" </dev/null >"$fifo" 2>&1 &
    # Waiting on a background job lets a TERM or INT reach the trap at once.
    wait $!
    rc=$?
    seconds=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.1f", a - b }')
    set -e
    # Whatever the command left running would hold the log open: it goes now, named in the log.
    end_root_processes "$root" >>"$log"
    wait "$stamper" || true
    rm -f "$fifo"
    release_root
    left=$(mounts_under "$root")
    [ -n "$left" ] && echo "WARNING: still mounted after run $n: $left" >&2
    echo "exit: $rc; seconds: $seconds" >>"$log"

    if [ "$rc" = 0 ]; then
        verdict=PASS
        passed=$((passed + 1))
    else
        verdict=FAIL
        failed=$((failed + 1))
    fi
    [ "$rc" = 124 ] && verdict="FAIL (timed out after ${timeout_secs}s)"
    printf 'run %s: %s, exit %s, %.0f s, log %s\n' "$n" "$verdict" "$rc" "$seconds" "$log"
    # Steps as make echoed them, with the time they began.
    grep -E '^\[ *[0-9.]+\] (cmake -S|cmake --build|ctest |make )' "$log" |
        sed 's/^/    step /' || true
    grep -E '^\[ *[0-9.]+\] (Total Test time|[0-9]+% tests passed)' "$log" | sed 's/^/    /' || true
    # Every "The following tests FAILED" block, with the ctest run it came from.
    awk '
        /\] ctest --test-dir/ { dir = $0; sub(/.*--test-dir /, "", dir); sub(/ .*/, "", dir) }
        /The following tests FAILED:/ { block = 1; print "    failed in " dir ":"; next }
        block && /\][[:space:]]+[0-9]+ - / { line = $0; sub(/^\[[^]]*\][[:space:]]+/, "", line); print "      " line; next }
        { block = 0 }
    ' "$log"
    if [ "$rc" != 0 ] && ! grep -q 'The following tests FAILED:' "$log"; then
        echo "    no ctest failure list; last lines:"
        tail -n 15 "$log" | sed 's/^/      /'
    fi

    root_dir=$root
    root=""
    $keep || remove_root "$root_dir"
done

stop_busy
echo "runs: $passed passing, $failed failing"
[ "$failed" = 0 ]
