# Sourced by the program tests: sets as_user to a command prefix that runs a
# command without root's power over permissions (as nobody when run as root),
# or to "" when that is not possible here.
if [ "$(id -u)" -eq 0 ]; then
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    command -v setpriv >/dev/null || as_user=""
else
    as_user="env"
fi
