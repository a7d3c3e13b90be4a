#!/usr/bin/env python3
"""Measures the terminal host in a real terminal: tmux, or xterm under Xvfb.

    bench/terminal_measure.py [--terminal tmux|xterm] [--program build/tapestry]
                              [--seconds 10] [--folder gallery]

Tapestry runs in the terminal behind bench/terminal_relay.py, which logs when
bytes pass either way, so the figures are what Tapestry itself costs and
writes, without the terminal's drawing:

  idle      bytes written per second and CPU (share of one core, from the
            scheduler's run time of all threads) while the browser waits
  latency   from a key's bytes reaching Tapestry to the first bytes of the
            changed cells it writes (Down in the browser, the selection
            moving), median and worst of 20
  held      Down held in the text viewer (the key's bytes sent 30 times a
            second, as a desktop repeats a key): CPU and bytes per second,
            and how long the output goes on after the last repeat (the
            scroll stopping)

Keys go in as a user's do: tmux send-keys, or xdotool into the xterm window.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def runtime_ns(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total


def read_log(path):
    events = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3:
                events.append((float(parts[0]), parts[1], int(parts[2])))
    return events


class Tmux:
    def __init__(self, command, env):
        self.socket = "tapestry-measure-%d" % os.getpid()
        exports = "".join("export %s=%s; " % kv for kv in env.items())
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "30",
                        exports + command], check=True)

    def key(self, name):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", {"Down": "Down", "Return": "Enter",
                                                               "Escape": "Escape"}.get(name, name)], check=True)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


class Xterm:
    def __init__(self, command, env):
        for display in range(90, 120):
            if not os.path.exists("/tmp/.X11-unix/X%d" % display) and not os.path.exists("/tmp/.X%d-lock" % display):
                break
        self.display = ":%d" % display
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     stderr=subprocess.DEVNULL)
        time.sleep(1)
        xenv = dict(os.environ, DISPLAY=self.display, **env)
        self.xterm = subprocess.Popen(["xterm", "-geometry", os.environ.get("XTERM_GEOMETRY", "100x30"), "-e", "sh", "-c", command], env=xenv)
        self.env = xenv
        self.window = None
        for _ in range(50):
            found = subprocess.run(["xdotool", "search", "--pid", str(self.xterm.pid)], env=xenv,
                                   capture_output=True, text=True).stdout.split()
            if found:
                self.window = found[-1]
                break
            time.sleep(0.2)
        if self.window is None:
            raise SystemExit("terminal_measure: the xterm window did not appear")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=xenv, stderr=subprocess.DEVNULL)

    def key(self, name):
        # Through the XTEST extension to the focused window: xterm ignores
        # keys sent to it as events (its allowSendEvents is off).
        subprocess.run(["xdotool", "key", name], env=self.env, check=True)

    def close(self):
        self.xterm.terminate()
        self.xvfb.terminate()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--terminal", choices=["tmux", "xterm"], default="tmux")
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "tapestry"))
    parser.add_argument("--folder", default=os.path.join(HERE, "..", "gallery"))
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    for tool in ["tmux"] if args.terminal == "tmux" else ["Xvfb", "xterm", "xdotool"]:
        if shutil.which(tool) is None:
            raise SystemExit("terminal_measure: %s is missing (scripts/setup.sh installs it)" % tool)

    work = tempfile.mkdtemp()
    log, pidfile = os.path.join(work, "relay.log"), os.path.join(work, "pid")
    command = "cd %s && exec python3 %s %s %s -- %s" % (
        os.path.abspath(args.folder), os.path.join(HERE, "terminal_relay.py"), log, pidfile,
        os.path.abspath(args.program))
    env = {"TAPESTRY_HOST": "terminal", "COLORTERM": "truecolor"}
    terminal = Tmux(command, env) if args.terminal == "tmux" else Xterm(command, env)
    try:
        for _ in range(100):
            if os.path.exists(pidfile) and os.path.getsize(pidfile) > 0:
                break
            time.sleep(0.1)
        pid = int(open(pidfile).read())
        time.sleep(4)  # start-up: the banner's pause and the browser's first frames

        # Idle.
        before = len(read_log(log))
        cpu0, t0 = runtime_ns(pid), time.monotonic()
        time.sleep(args.seconds)
        cpu1, t1 = runtime_ns(pid), time.monotonic()
        idle_bytes = sum(n for (t, d, n) in read_log(log)[before:] if d == "out")
        print("%s idle: %.1f bytes/s written, CPU %.3f%% of a core over %.0f s" % (
            args.terminal, idle_bytes / (t1 - t0), 100.0 * (cpu1 - cpu0) / 1e9 / (t1 - t0), t1 - t0))

        # Latency: Down in the browser moves the selection.
        latencies = []
        for i in range(20):
            mark = len(read_log(log))
            terminal.key("Down" if i % 2 == 0 else "Up")
            for _ in range(100):
                events = read_log(log)[mark:]
                ins = [t for (t, d, n) in events if d == "in"]
                outs = [t for (t, d, n) in events if d == "out" and ins and t >= ins[0]]
                if outs:
                    latencies.append((outs[0] - ins[0]) * 1000)
                    break
                time.sleep(0.02)
            time.sleep(0.3)
        if latencies:
            print("%s key to changed cells: median %.1f ms, worst %.1f ms (%d keys)" % (
                args.terminal, statistics.median(latencies), max(latencies), len(latencies)))

        # Down held in the text viewer of the longest picture.
        terminal.key("d")  # descent.ans in the gallery
        time.sleep(0.5)
        terminal.key("Return")
        time.sleep(2)
        mark = len(read_log(log))
        cpu0, t0 = runtime_ns(pid), time.monotonic()
        while time.monotonic() - t0 < 5:
            terminal.key("Down")
            time.sleep(1 / 30)
        cpu1, t1 = runtime_ns(pid), time.monotonic()
        time.sleep(1.5)
        events = read_log(log)[mark:]
        last_in = max(t for (t, d, n) in events if d == "in")
        held_bytes = sum(n for (t, d, n) in events if d == "out" and t <= t1)
        # The scroll writes a row every other frame; it has stopped at the
        # first pause of a tenth of a second (a blinking character's later
        # redraws are not the scroll).
        stop = last_in
        for t in sorted(t for (t, d, n) in events if d == "out" and t > last_in):
            if t - stop > 0.1:
                break
            stop = t
        print("%s Down held: CPU %.1f%% of a core, %.0f bytes/s written; the scroll stops %.0f ms after the last "
              "repeat" % (args.terminal, 100.0 * (cpu1 - cpu0) / 1e9 / (t1 - t0), held_bytes / (t1 - t0),
                          (stop - last_in) * 1000))
        terminal.key("Escape")
        time.sleep(1)
        terminal.key("Escape")
        time.sleep(1)
    finally:
        terminal.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
