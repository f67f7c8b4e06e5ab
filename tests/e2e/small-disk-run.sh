#!/bin/sh
# small-disk-run.sh WINE_RUN PROGRAM [ARGS...]: runs a test program through WINE_RUN (scripts/wine-run.sh) with a
# small tmpfs of its own, named to it in HERD_SMALL_DISK (a host path, which the program reaches through Wine's
# Z: drive), so that its scenarios can fill a real file system. Where no tmpfs can be mounted (not root, no
# mount permission), the program runs without one and those scenarios skip, saying why.
set -u
wine_run=$1
shift
mount_point=$(mktemp -d /tmp/herd-small-disk-XXXXXX) || exit 2
if mount -t tmpfs -o size=2m,mode=0777 herd-small-disk "$mount_point" 2>/dev/null; then
    HERD_SMALL_DISK=$mount_point
    export HERD_SMALL_DISK
else
    echo "small-disk-run.sh: cannot mount a tmpfs at $mount_point; the full-disk scenarios skip" >&2
fi
"$wine_run" "$@"
status=$?
if [ -n "${HERD_SMALL_DISK:-}" ]; then
    umount "$mount_point" 2>/dev/null || umount -l "$mount_point"
fi
rmdir "$mount_point"
exit $status
