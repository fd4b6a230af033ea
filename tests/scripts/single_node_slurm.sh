#!/usr/bin/env bash
# Runs a command against a real single-node Slurm cluster on this machine.
#
#   single_node_slurm.sh DIR COMMAND [ARGS...]
#
# Writes a munge key and a Slurm configuration into the empty or missing folder
# DIR (controller and node on localhost, no cgroups, no accounting database,
# state, spool and logs in DIR, free ports), starts munged, slurmctld and slurmd
# directly, waits until the node is idle, then runs COMMAND with SLURM_CONF
# pointing at the configuration. Whatever happens, every job of the cluster is
# cancelled and the three daemons are stopped before this script exits.
# Exit status: COMMAND's, or 1 with a line saying what failed when the cluster
# could not be started.
set -uo pipefail

fail() {
    echo "single-node Slurm cluster: $*" >&2
    exit 1
}

[ $# -ge 2 ] || fail "usage: $0 DIR COMMAND [ARGS...]"
mkdir -p "$1" || fail "cannot create $1"
dir="$(cd "$1" && pwd)" || fail "cannot enter $1"
shift
[ -z "$(ls -A "$dir")" ] || fail "$dir is not empty"

for program in munged mungekey slurmctld slurmd sinfo squeue scancel; do
    command -v "$program" >/dev/null || fail "$program not found (Debian packages munge and slurm-wlm)"
done

pids=()
command_pid=""
stop_cluster() {
    trap '' INT TERM HUP
    [ -n "$command_pid" ] && kill -TERM "$command_pid" 2>/dev/null
    if [ -n "${SLURM_CONF:-}" ] && [ ${#pids[@]} -ge 2 ]; then
        # Jobs outlive slurmd (their slurmstepd is detached), so cancel them
        # while the daemons still run and wait until they are gone.
        local jobs
        jobs=$(squeue -h -o %i 2>/dev/null)
        if [ -n "$jobs" ]; then
            scancel $jobs 2>/dev/null
            for _ in $(seq 60); do
                [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
                sleep 0.5
            done
        fi
    fi
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap stop_cluster EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A TCP port on the loopback that nothing listens on, other than TAKEN.
free_port() { # [TAKEN]
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 40000))
        [ "$port" = "${1:-}" ] && continue
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# Names the daemon that died during start-up, with the end of its log.
check_alive() {
    local pid="$1" name="$2" log="$3"
    kill -0 "$pid" 2>/dev/null && return 0
    echo "single-node Slurm cluster: $name exited during start-up; end of $log:" >&2
    tail -n 15 "$log" >&2
    exit 1
}

# munged wants its socket reachable by every user (every folder above it searchable
# by all) and its key private.
ancestor="$dir"
while [ "$ancestor" != / ]; do
    [ $(( $(stat -c %#a "$ancestor") & 1 )) -eq 1 ] || [ "$ancestor" = "$dir" ] ||
        fail "munged needs every folder above its socket searchable by all users; $ancestor is not (chmod o+x)"
    ancestor=$(dirname "$ancestor")
done
mkdir -p "$dir/munge" "$dir/munge-key" "$dir/state" "$dir/spool" "$dir/log" &&
    chmod 755 "$dir" "$dir/munge" && chmod 700 "$dir/munge-key" ||
    fail "cannot create the folders in $dir"

# The key is a secret shared by the daemons and the clients: readable by its owner only.
mungekey --create --keyfile="$dir/munge-key/munge.key" 2>"$dir/log/mungekey.log" ||
    fail "mungekey could not write a key: $(tail -n 1 "$dir/log/mungekey.log")"
chmod 600 "$dir/munge-key/munge.key"

munge_socket="$dir/munge/munge.socket"
munged --foreground --key-file="$dir/munge-key/munge.key" --socket="$munge_socket" \
    --pid-file="$dir/munge/munged.pid" --seed-file="$dir/munge-key/munged.seed" \
    --log-file="$dir/log/munged.log" </dev/null >>"$dir/log/munged.log" 2>&1 &
munged_pid=$!
pids+=("$munged_pid")
# Start-up is waited for with bounds that only a fault reaches, however loaded the machine.
for _ in $(seq 1200); do
    [ -S "$munge_socket" ] && break
    check_alive "$munged_pid" munged "$dir/log/munged.log"
    sleep 0.1
done
[ -S "$munge_socket" ] || fail "munged did not create its socket $munge_socket within 120 s"

host=$(hostname -s) || fail "hostname -s failed"
# The node as slurmd sees it (cores, sockets, memory), so it is not drained for a mismatch.
hardware=$(slurmd -C 2>"$dir/log/slurmd-C.log" | head -n 1 | sed 's/^NodeName=[^ ]* //')
case "$hardware" in
    *CPUs=*RealMemory=*) ;;
    *) fail "slurmd -C did not describe this node: $(tail -n 1 "$dir/log/slurmd-C.log")" ;;
esac
user=$(id -un)

# write_configuration CONTROLLER_PORT NODE_PORT: the cluster's slurm.conf. Its name holds
# this script's process id, so that clusters started at once on one machine differ in it too.
write_configuration() {
    cat >"$dir/slurm.conf" <<EOF
ClusterName=singlenode$$
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$1
SlurmdPort=$2
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 $hardware State=UNKNOWN
PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
}
export SLURM_CONF="$dir/slurm.conf"

# start_daemons: slurmctld and slurmd on two free ports, until the node is idle. Returns 2
# when a daemon found its port taken (by another cluster or program, between the look and
# its bind), after stopping both.
start_daemons() {
    local controller_port node_port index other name names=([1]=slurmctld [2]=slurmd)
    controller_port=$(free_port) || fail "no free port for slurmctld"
    node_port=$(free_port "$controller_port") || fail "no free port for slurmd"
    write_configuration "$controller_port" "$node_port"
    : >"$dir/log/slurmctld.log"
    : >"$dir/log/slurmd.log"
    slurmctld -D -i -f "$SLURM_CONF" </dev/null >"$dir/log/slurmctld.out" 2>&1 &
    pids[1]=$!
    slurmd -D -f "$SLURM_CONF" </dev/null >"$dir/log/slurmd.out" 2>&1 &
    pids[2]=$!
    state=""
    for _ in $(seq 600); do
        for index in 1 2; do
            name=${names[$index]}
            kill -0 "${pids[$index]}" 2>/dev/null && continue
            if grep -q "Address already in use" "$dir/log/$name.log" "$dir/log/$name.out"; then
                for other in 1 2; do kill -TERM "${pids[$other]}" 2>/dev/null; wait "${pids[$other]}" 2>/dev/null; done
                return 2
            fi
            check_alive "${pids[$index]}" "$name" "$dir/log/$name.log"
        done
        state=$(sinfo -h -N -o %T 2>/dev/null | head -n 1)
        [ "$state" = idle ] && return 0
        sleep 0.5
    done
    echo "single-node Slurm cluster: the node is not idle after 300 s (sinfo says '${state:-nothing}');" \
        "ends of $dir/log/slurmctld.log and slurmd.log:" >&2
    tail -n 10 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" >&2
    exit 1
}
for attempt in 1 2 3 4 5; do
    start_daemons && break
    [ "$attempt" -lt 5 ] || fail "every try found a port taken; end of $dir/log/slurmctld.log: $(tail -n 3 "$dir/log/slurmctld.log")"
    echo "single-node Slurm cluster: a port was taken as the daemons started; starting them again on others" >&2
done

# In the background, so a signal stops the cluster at once rather than after the command.
"$@" &
command_pid=$!
wait "$command_pid"
