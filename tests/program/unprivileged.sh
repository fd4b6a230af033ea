# Sourced by the program tests, with program set to the model's path: sets as_user to
# a command prefix that runs a command as the unprivileged user nobody when run as root
# (runuser, or setpriv where runuser is missing), to "env" when not root, or to "" when
# that is not possible here; user_uid to the uid it runs as; and users to the ways the
# tests run the program here: "root user" as root, "user" otherwise.
#
# As root, program becomes a copy, with the modules it loads from beside it, in a folder
# of its own that the user can reach, since the build may lie where the user cannot (a
# clone in root's home folder, mode 0700): made with mktemp -d, mode 0755; the test's
# exit trap removes user_copy. Where the user cannot run even that copy, one line says
# why and as_user is "".
user_copy=""
copy_program() { # PROGRAM DIR: the program and the modules beside it, copied into DIR
    cp "$1" "$2/household_model" || return 1
    for module in "$(dirname "$1")"/libhousehold_*.so; do
        [ ! -e "$module" ] || cp "$module" "$2/" || return 1
    done
    chmod -R a+rX "$2"
}
if [ "$(id -u)" -eq 0 ]; then
    if command -v runuser >/dev/null; then
        as_user="runuser -u nobody --"
    elif command -v setpriv >/dev/null; then
        as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    else
        as_user=""
    fi
    user_uid=65534
    if [ -n "$as_user" ]; then
        if user_copy=$(mktemp -d) && chmod 755 "$user_copy" && copy_program "$program" "$user_copy" &&
            (cd / && $as_user "$user_copy/household_model" --version) >/dev/null 2>&1; then
            program="$user_copy/household_model"
        else
            echo "skipped the runs as the user nobody: it cannot run a copy of the program in ${user_copy:-a new folder of mktemp -d} (under ${TMPDIR:-/tmp}, which nobody must be able to enter)"
            as_user=""
        fi
    fi
else
    as_user="env"
    user_uid=$(id -u)
fi
users="user"
if [ "$(id -u)" -eq 0 ]; then
    users="root"
    [ -n "$as_user" ] && users="root user"
fi
