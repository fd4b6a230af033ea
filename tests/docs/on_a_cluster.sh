#!/usr/bin/env bash
# Runs a command against a new single-node Slurm cluster in a folder of its own, removed
# afterwards (tests/scripts/single_node_slurm.sh starts and stops the cluster).
#
#   on_a_cluster.sh COMMAND [ARGS...]
set -u
# munged wants every folder above its socket searchable by all users.
cluster=$(mktemp -d "${TMPDIR:-/tmp}/docs_cluster.XXXXXX") && chmod 755 "$cluster" || exit 1
trap 'rm -rf "$cluster"' EXIT
bash "$(dirname "$0")/../scripts/single_node_slurm.sh" "$cluster/slurm" "$@"
