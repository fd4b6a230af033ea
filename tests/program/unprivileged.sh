# Sourced by the program tests: sets as_user to a command prefix that runs a
# command as the unprivileged user nobody when run as root (runuser, or setpriv
# where runuser is missing), to "env" when not root, or to "" when that is not
# possible here; user_uid to the uid it runs as; and users to the ways the
# tests run the program here: "root user" as root, "user" otherwise.
if [ "$(id -u)" -eq 0 ]; then
    if command -v runuser >/dev/null; then
        as_user="runuser -u nobody --"
    elif command -v setpriv >/dev/null; then
        as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    else
        as_user=""
    fi
    user_uid=65534
else
    as_user="env"
    user_uid=$(id -u)
fi
users="user"
if [ "$(id -u)" -eq 0 ]; then
    users="root"
    [ -n "$as_user" ] && users="root user"
fi
