# The task side of a program's job on Slurm, sourced by the task scripts that
# scripts/estimate_slurm.sh and scripts/experiment_slurm.sh write: the program works on
# a copy of its log on the node's own disk ($work), which goes back to the shared
# folder when it ends, also when the task is stopped. Source it after setting work (the
# node's folder, removed at the end), work_log (the copy the program writes) and
# shared_log (where the copy goes back to); it sets the stop's trap.

# copy_log FROM TO: a log and its write-ahead file, where a killed process leaves its
# last rows.
copy_log() {
    rm -f "$2-wal"
    [ ! -e "$1-wal" ] || cp "$1-wal" "$2-wal" || return 1
    cp "$1" "$2"
}

# Back to the shared folder under other names first, then renamed: a copy cut short
# leaves the log there as it was. The log before its write-ahead file, so that a stop
# between the two renames leaves an older log that is whole. Then the node's folder goes.
copy_back() {
    if [ -e "$work_log" ]; then
        copy_log "$work_log" "$shared_log.copying" &&
            rm -f "$shared_log-wal" &&
            mv -f "$shared_log.copying" "$shared_log" &&
            { [ ! -e "$shared_log.copying-wal" ] || mv -f "$shared_log.copying-wal" "$shared_log-wal"; }
    fi
    rm -rf "$work"
}

# A stop (scancel, the time limit) stops the program and waits for it, so the log is
# copied only once nothing writes it.
program=""
trap 'if [ -n "$program" ]; then kill -TERM "$program" 2>/dev/null; wait "$program"; fi; copy_back; exit 143' TERM

# run_program COMMAND...: COMMAND in the background, so that a stop reaches this shell
# at once; its status.
run_program() {
    "$@" &
    program=$!
    wait "$program"
    local status=$?
    program=""
    return "$status"
}
