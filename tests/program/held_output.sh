# Sourced by the program tests: a pipe that holds a program at a write, so that a test
# acts while the program runs, however slowly the machine lets either of them go.
#
# hold_output FIFO ROOM: makes FIFO a pipe of one page that takes ROOM bytes more: a
# program writing to it (its standard output or error) blocks at the first write that
# would go past them, until release_output. The shell holds the pipe open on file
# descriptor 9 meanwhile (start the program with 9<&-, so that the pipe ends with it);
# the rest of the page is filler, held_filler bytes.
hold_output() {
    mkfifo "$1" && exec 9<>"$1" &&
        held_filler=$(/usr/bin/python3 -c '
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
page = os.sysconf("SC_PAGE_SIZE")
fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, page)
filler = page - int(sys.argv[2])
# One write fills one buffer of the pipe; later writes join it while they fit.
assert os.write(fd, b"\n" * filler) == filler
print(filler)' "$1" "$2")
}

# output_reached FIFO BYTES: whether the program has written BYTES bytes into the held pipe.
output_reached() {
    /usr/bin/python3 -c '
import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
held = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
sys.exit(0 if held >= int(sys.argv[2]) else 1)' "$1" "$((held_filler + $2))"
}

# release_output FIFO FILE: lets the program go on; what it wrote, without the filler,
# goes to FILE (in the background, pid drainer) until the program closes the pipe.
release_output() {
    # The reader is there before the shell lets go of the pipe: a pipe without one
    # would end the program with SIGPIPE.
    exec 8<"$1"
    tail -c +$((held_filler + 1)) <&8 >"$2" 8<&- 9<&- &
    drainer=$!
    exec 8<&- 9<&-
}

# wait_for SECONDS COMMAND...: waits until COMMAND succeeds. Only for a state that stays
# once it is reached (a held program cannot leave it), so the bound is met only by a fault.
wait_for() {
    wait_for_tenths=$(($1 * 10))
    shift
    until "$@"; do
        [ "$wait_for_tenths" -gt 0 ] || return 1
        sleep 0.1
        wait_for_tenths=$((wait_for_tenths - 1))
    done
}
