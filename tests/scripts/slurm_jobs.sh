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
