# Shared by the tests on the single-node Slurm cluster. Source it after defining
# fail MESSAGE (which ends the test).

# The longest a job may stay in the queue before the test fails.
WAIT_SECONDS=900

# await_job ID: waits until the job has left the queue.
await_job() {
    local waited=0
    while [ -n "$(squeue -h -j "$1" 2>/dev/null)" ]; do
        [ "$waited" -lt "$WAIT_SECONDS" ] || { squeue; fail "job $1 has not ended after $WAIT_SECONDS s"; }
        sleep 1
        waited=$((waited + 1))
    done
    echo "job $1 ended after about $waited s"
}

# await_state ID STATE: waits until the controller gives the job that state.
await_state() {
    local waited=0
    until scontrol show job "$1" 2>/dev/null | grep -q "JobState=$2 "; do
        [ "$waited" -lt "$WAIT_SECONDS" ] ||
            fail "job $1 is not $2 after $WAIT_SECONDS s: $(scontrol show job "$1" | grep -o 'JobState=[A-Z_]*')"
        sleep 1
        waited=$((waited + 1))
    done
}
