# Shared set-up of the run and test commands: install what is missing, configure, build.
# Usage: source this file, then call ensure_packages PKG... and build_targets DIR TARGET... [-- CMAKE_ARGS...]
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing ${missing[*]} ..." >&2
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing packages: ${missing[*]}. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

# build_dir target [cmake options...]
build_targets() {
    local build_dir="$1" target="$2"
    shift 2
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$build_dir" -j"$(nproc)" --target "$target"
}

BUILD_PACKAGES=(g++ make cmake libeigen3-dev libboost-dev libtomlplusplus-dev libcli11-dev libnlopt-cxx-dev libsqlite3-dev
    zlib1g-dev libhdf5-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev)
PLOT_PACKAGES=(python3-matplotlib python3-pandas python3-pytest python3-h5py)

# task_memory_request_mib PEAK_KIB: the memory a Slurm task asks for, in MiB: a
# measured peak plus 20 %, rounded up.
task_memory_request_mib() {
    echo $((($1 * 120 / 100 + 1023) / 1024))
}

# sbatch_submit SBATCH_ARGS...: sbatch's job id in submitted_id, or its first line of
# complaint in sbatch_problem; fails unless sbatch accepted the job.
sbatch_submit() {
    local errors
    errors=$(mktemp) || return 1
    submitted_id=$(sbatch --parsable "$@" 2>"$errors")
    local status=$?
    sbatch_problem=$(head -n 1 "$errors")
    rm -f "$errors"
    submitted_id=${submitted_id%%;*}
    [ "$status" -eq 0 ] && [[ "$submitted_id" =~ ^[0-9]+$ ]]
}

# A chain of dependent jobs submitted as one: the first is held until every job is
# accepted, so that a refusal leaves nothing queued. Set chain_program (the script's
# name, for its lines); chain_submit WHAT SBATCH_ARGS... submits one more (its id in
# submitted_id) or, refused, cancels the chain and exits 1 naming WHAT; chain_release
# releases the first job once the last is in.
chain_program=""
chain_ids=()
chain_hold=(--hold)
chain_refused() {
    [ ${#chain_ids[@]} -eq 0 ] || scancel "${chain_ids[@]}" 2>/dev/null
    echo "$chain_program: $1; nothing stays queued" >&2
    exit 1
}
chain_submit() {
    local what="$1"
    shift
    sbatch_submit "${chain_hold[@]}" "$@" || chain_refused "sbatch refused $what: $sbatch_problem"
    chain_ids+=("$submitted_id")
    chain_hold=()
}
chain_release() {
    local released
    released=$(scontrol release "${chain_ids[0]}" 2>&1) ||
        chain_refused "scontrol could not release job ${chain_ids[0]}: $released"
}
