#!/usr/bin/env python3
"""A relay between a terminal and a program, with a log of what passes.

    terminal_relay.py LOG PIDFILE -- PROGRAM [ARGS...]

Runs PROGRAM in a pseudo-terminal of the relay's own size, passes the
terminal's bytes to it and its bytes to the terminal unchanged, follows
resizes, and writes one line to LOG for every read:

    <CLOCK_MONOTONIC seconds> in|out <byte count> <the bytes as hex, at most 32>

The program's process id goes to PIDFILE. The relay ends with the program,
with its exit status. bench/terminal_measure.sh uses it to see, from inside
a real terminal (tmux, xterm), what Tapestry writes and when, and how soon
after a key.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
import tty


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.stderr.write(__doc__)
        return 2
    log_path, pid_path, argv = sys.argv[1], sys.argv[2], sys.argv[4:]
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    with open(pid_path, "w") as f:
        f.write(str(pid))

    def resize(*_):
        fcntl.ioctl(master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))
        os.kill(pid, signal.SIGWINCH)

    signal.signal(signal.SIGWINCH, resize)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    log = open(log_path, "w", buffering=1)
    try:
        while True:
            try:
                ready, _, _ = select.select([0, master], [], [])
            except InterruptedError:
                continue
            now = time.monotonic()
            if 0 in ready:
                data = os.read(0, 65536)
                if not data:
                    break
                log.write("%.6f in %d %s\n" % (now, len(data), data[:32].hex()))
                os.write(master, data)
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                log.write("%.6f out %d %s\n" % (now, len(data), data[:32].hex()))
                os.write(1, data)
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
