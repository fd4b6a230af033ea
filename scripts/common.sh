# Shared set-up of the run and test commands: install what is missing, configure, build.
# Usage: source this file, then call ensure_packages PKG... and build_targets DIR TARGET [CMAKE_ARGS...]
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

# The CMake generator of a new build folder: Ninja where it is installed, since it
# compiles every library's sources at once where Make waits for each library
# before the next one's; otherwise Make.
build_generator() {
    if command -v ninja >/dev/null; then echo Ninja; else echo "Unix Makefiles"; fi
}

# configure_build SOURCE_DIR BUILD_DIR [cmake options...]: a Release configuration; a
# folder configured before keeps its generator.
configure_build() {
    local source_dir="$1" build_dir="$2"
    shift 2
    local generator=()
    [ -f "$build_dir/CMakeCache.txt" ] || generator=(-G "$(build_generator)")
    cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

# build_targets BUILD_DIR TARGET [cmake options...]: this tree configured and the target built.
build_targets() {
    local build_dir="$1" target="$2"
    shift 2
    configure_build "$repo_root" "$build_dir" "$@"
    cmake --build "$build_dir" -j"$(nproc)" --target "$target"
}

# program_path GIVEN TARGET OPTION: the program a script runs, as an absolute path:
# GIVEN (the script's OPTION), or where GIVEN is empty TARGET built in build/ first
# (what is missing installed, every message on standard error). Calls the script's
# refuse where it is no executable file or cannot be reached.
program_path() {
    local given="$1" target="$2" option="$3"
    if [ -z "$given" ]; then
        ensure_packages "${BUILD_PACKAGES[@]}" >&2
        build_targets "$repo_root/build" "$target" -DHOUSEHOLD_TESTS=OFF >&2 || exit 1
        given="$repo_root/build/$target"
    fi
    [ -f "$given" ] && [ -x "$given" ] || refuse "$option $given is not an executable file"
    local folder
    folder="$(cd "$(dirname "$given")" && pwd)" || refuse "cannot reach $given"
    echo "$folder/$(basename "$given")"
}

BUILD_PACKAGES=(g++ make cmake ninja-build libeigen3-dev libboost-dev libtomlplusplus-dev libcli11-dev libnlopt-cxx-dev
    libsqlite3-dev zlib1g-dev libhdf5-dev pybind11-dev python3-dev python3-numpy python3-pandas)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev)
PLOT_PACKAGES=(python3-matplotlib python3-pandas python3-pytest python3-h5py)
# The Python module's tests and its tutorial notebook, executed as the reader runs it.
PYTHON_TEST_PACKAGES=(python3-scipy python3-nbclient python3-nbformat python3-ipykernel)
# The documentation as a site (mkdocs.yml), built by the tests, with its maths rendered by
# a local copy of MathJax.
DOCS_PACKAGES=(mkdocs mkdocs-material python3-pymdownx libjs-mathjax fonts-mathjax)
# What scripts/build.sh builds: the three programs (household_model brings the arrays'
# module it loads) and the Python module.
PROGRAM_TARGETS=(household_model household_estimate household_experiment household_python)

# The most threads household_model and household_estimate run (program_base/thread_stacks.h).
MAX_THREADS=1024

# umask_mode BITS: the mode the user's umask leaves of BITS (666 for a file, 777 for a
# script), as the programs' own outputs get it.
umask_mode() {
    printf '%04o' $((0$1 & ~0$(umask)))
}

# write_file PATH [BITS] < TEXT: PATH written under a new name beside it (mktemp: O_EXCL,
# so never through a link planted there) and renamed over PATH when complete (a link at
# PATH is replaced, never followed; a folder there is refused), with the mode the umask
# leaves of BITS (default 666).
write_file() {
    local temporary
    temporary=$(mktemp "$(dirname "$1")/.$(basename "$1").XXXXXX") || return 1
    cat >"$temporary" && chmod "$(umask_mode "${2:-666}")" "$temporary" && mv -fT "$temporary" "$1" ||
        { rm -f "$temporary"; return 1; }
}

# What each simulated person adds to a run's peak memory, in bytes (the programs' own
# figures, program_base/address_space.cpp): a model run holds two person records for the
# whole run and, at the most, a third with the transfers and the moments' samples while it
# finishes; an estimation's evaluations share one run state, so the second generation of
# the one before stays beside the next one's people (and a Jacobian point's choices beside
# the other point's run). The scripts measured their peaks with
# MEASURED_POPULATION people.
MODEL_PERSON_BYTES=2592
ESTIMATE_PERSON_BYTES=2992
MEASURED_POPULATION=6000
# An experiment's economies share one run state too, and it keeps of each seed offset's
# baseline every person's values, traits, states and parts, and of each reform their values
# (experiment_person_bytes, experiment/economy.h): EXPERIMENT_PERSON_BYTES, plus
# EXPERIMENT_OFFSET_PERSON_BYTES per offset and EXPERIMENT_REFORM_PERSON_BYTES per offset and reform.
EXPERIMENT_PERSON_BYTES=3464
EXPERIMENT_OFFSET_PERSON_BYTES=200
EXPERIMENT_REFORM_PERSON_BYTES=32

# task_memory_request_mib PEAK_KIB [POPULATION [PERSON_BYTES]]: the memory a Slurm task asks
# for, in MiB: a peak measured with MEASURED_POPULATION people, plus what the people beyond
# them add (PERSON_BYTES each, a model run's by default), plus 20 %, rounded up.
task_memory_request_mib() {
    local people=${2:-$MEASURED_POPULATION} person_bytes=${3:-$MODEL_PERSON_BYTES} kib=$1
    [ "$people" -le "$MEASURED_POPULATION" ] ||
        kib=$((kib + ((people - MEASURED_POPULATION) * person_bytes + 1023) / 1024))
    echo $(((kib * 120 / 100 + 1023) / 1024))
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

# The submission scripts' own checks of what they write in (each script defines refuse
# LINE, which ends it with status 64): a folder this user's own, never a link (another
# user's folder or link would take the job scripts, the logs and the markers); a task's
# marker this user's regular file.
own_folder() { # DIR
    [ -e "$1" ] || [ -L "$1" ] || return 0
    [ -d "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] ||
        refuse "$1 is not this user's own folder (a link, not a folder, or another user's); nothing is written in it"
}
# Whether MARKER says its task ended well (this user's regular file), as the tasks judge it.
is_done() { # MARKER
    [ -e "$1" ] || [ -L "$1" ] || return 1
    [ -f "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] && return 0
    refuse "$1 is not this user's marker file (a link, not a regular file, or another user's); it is left as it is"
}

# slurm_job_functions VARIABLE: the shell functions a program's job scripts start with
# (VARIABLE: the job script's variable holding the program's path): this user's own
# markers and logs, and a log copied as one whole file by the program's own checks.
slurm_job_functions() {
    cat <<'END'
refuse() {
    echo "$name: $*" >&2
    exit 64
}
# Whether MARKER says its task ended well: this user's regular file. Anything else at its
# name (a link, another user's file) is refused, so that no one else can end a task.
is_done() { # MARKER
    [ -e "$1" ] || [ -L "$1" ] || return 1
    [ -f "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] && return 0
    refuse "$1 is not this user's marker file (a link, not a regular file, or another user's); it is left as it is"
}
# Whether something is at a log's name; the program judges what it is when it copies it.
is_there() { [ -e "$1" ] || [ -L "$1" ]; }
# Copies a log of this work as one whole file, through the program's own checks (this
# user's regular file, no link, nothing beside it that is not this user's).
END
    echo "copy_log() { # FROM TO [--done MARKER]"
    echo "    \"\$$1\" \"\$file\" --copy-log \"\$@\""
    echo "}"
}
