# Shared by the tests that hold a write open under strace
# (-e inject=pwrite64:delay_exit=...) and send a signal while it is held.
# The trace of the held run is in the file "held" of the current folder.

# Waits until strace has begun to write the nth call of the file in its
# trace (it is held there a second), at most ten seconds.
wait_for_write() {
    tries=0
    while [ "$(cat held 2>/dev/null | grep -c '^pwrite64(')" -lt "$1" ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    sleep 0.1
}
