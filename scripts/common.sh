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
    zlib1g-dev libhdf5-dev pybind11-dev python3-dev python3-numpy python3-pandas)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev)
PLOT_PACKAGES=(python3-matplotlib python3-pandas python3-pytest python3-h5py)
# The Python module's tests and its tutorial notebook, executed as the reader runs it.
PYTHON_TEST_PACKAGES=(python3-scipy python3-nbclient python3-nbformat python3-ipykernel)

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
