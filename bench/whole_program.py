#!/usr/bin/env python3
"""What the whole desktop pays while the host's text arrives at line speed.

Starts quorrin on a virtual X display (Xvfb, with openbox to maximise its
window) with COM1 on a pseudo-terminal, then plays the modem on the other end:
Japanese code page 932 text at 57,600 bit/s (5,760 bytes a second) for the
given seconds, written every 3 ms as a UART hands it over. Counts the CPU time
of the program and of the X server over that time, each divided by the wall
time: what the user's laptop pays is their sum. Each run has a display of its
own, so the server's time is the program's alone.

When CuteCom is installed (with xdotool, which presses its Open button), the
same stream goes to it on the same display sizes, in rounds alternating with
quorrin's, and the ratio of the two sums is printed; --compare runs another
build of quorrin in the same rounds. Prints the median of the rounds for
each program and size, and last "ratio: N.NN", quorrin's sum over CuteCom's
at the size where quorrin fares worst, or without CuteCom "cpu-share: N.NNN",
quorrin's sum at the first size. Needs xvfb, openbox and wmctrl.

With --stream host the text is a Unix host's instead, UTF-8 in 256 colours
for the terminal of a host call: the program's network modem dials the
script on 127.0.0.1 (typed into the terminal with xdotool), which writes the
text at the same pace; CuteCom takes no part.

    bench/whole_program.py [--program build/rel/quorrin] [--compare OTHER]
                           [--sizes 1366x768,1920x1080] [--seconds 10] [--rounds 3]
                           [--stream service|host]
"""

import argparse
import os
import pty
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

BYTES_PER_SECOND = 5760
WRITE_EVERY = 0.003
# Generous: a loaded machine starts a Qt program slowly.
START_SECONDS = 60

WORDS = ["ホストへようこそ", "電子メール", "掲示板", "会議室", "①②③④", "※注意", "■○●◆",
         "ﾊﾝｶｸｶﾀｶﾅ", "Ｚｅｎｋａｋｕ", "漢字かな交じり文", "GO TOP", "FORUM 12", "αβγ〜－",
         "1995/04/01 12:34"]
PENS = ["\x1b[1;33m", "\x1b[32m", "\x1b[7m", "\x1b[0m", "\x1b[m"]


def host_text(size):
    """A host's listings and messages: boxes, colours, full- and half-width text."""
    chosen = random.Random(1995)
    lines, length = [], 0
    while length < size:
        if chosen.random() < 0.1:
            line = "│ %s │\x1b[60G│\r\n" % chosen.choice(WORDS)
        else:
            line = ""
            while len(line) < 30:
                line += chosen.choice(PENS) + chosen.choice(WORDS) + " "
            line += "\x1b[m\r\n"
        encoded = line.encode("cp932")
        lines.append(encoded)
        length += len(encoded)
    return b"".join(lines)


def host_stream(size):
    """A Unix host's listings in 256 colours, now and then a direct one, UTF-8."""
    chosen = random.Random(2024)
    words = ["main.cpp", "README.md", "ホームディレクトリ", "日本語のファイル名", "─────┼─────",
             "drwxr-xr-x", "2024-04-01 12:34", "│ 12.5% │", "return 0;", "かな漢字"]
    lines, length = [], 0
    while length < size:
        line = ""
        while len(line) < 40:
            pen = chosen.randrange(6)
            if pen == 0:
                line += "\x1b[38;5;%dm" % chosen.randrange(256)
            elif pen == 1:
                line += "\x1b[1;38;5;%d;48;5;%dm" % (chosen.randrange(256), chosen.randrange(256))
            elif pen == 2:
                line += "\x1b[38;2;%d;%d;%dm" % tuple(chosen.randrange(256) for _ in range(3))
            elif pen == 3:
                line += "\x1b[0m"
            line += chosen.choice(words) + " "
        encoded = (line + "\x1b[0m\r\n").encode("utf-8")
        lines.append(encoded)
        length += len(encoded)
    return b"".join(lines)


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def answer_modem(master):
    """Answers whatever command the program sends its modem with OK."""
    try:
        if b"AT" in os.read(master, 4096).upper():
            os.write(master, b"\r\nOK\r\n")
    except (BlockingIOError, OSError):
        pass


def holds(pid, device):
    """Whether the process has the device open."""
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}") == device for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


def wait_for(what, condition):
    deadline = time.monotonic() + START_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"whole_program.py: {what} within {START_SECONDS} s")
        time.sleep(0.2)


def accepts(display):
    """Whether the X server on the display takes connections yet."""
    for address in ("\0/tmp/.X11-unix/X", "/tmp/.X11-unix/X"):
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(address + display.lstrip(":"))
                return True
            except OSError:
                pass
    return False


def start_display(size):
    """An X server of its own: (process, display name).

    Another X server starting at the same moment on this machine may take the
    display this one chose; this one then ends at once, and another is started.
    """
    said = tempfile.TemporaryFile(mode="w+")
    for _ in range(10):
        read_end, write_end = os.pipe()
        said.seek(0)
        said.truncate()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24",
                                 "-nolisten", "tcp"], pass_fds=[write_end], stderr=said)
        os.close(write_end)
        display = ":" + os.read(read_end, 64).decode().strip()
        os.close(read_end)
        deadline = time.monotonic() + START_SECONDS
        while xvfb.poll() is None and not accepts(display) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.5)
        if xvfb.poll() is None and accepts(display):
            return xvfb, display
        xvfb.kill()
        xvfb.wait()
    said.seek(0)
    sys.exit("whole_program.py: no X server (Xvfb) kept running; the last said: " + said.read()[-500:])


def start_quorrin(program, home, device, env):
    process = subprocess.Popen([program, "--home", os.path.join(home, "quorrin"), "--port", "COM1=" + device],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if device != "net":
        wait_for(f"{program} did not open {device}", lambda: holds(process.pid, device))
    return process, "Quorrin"


def start_cutecom(home, device, env):
    config = os.path.join(home, ".config", "CuteCom")
    os.makedirs(config)
    with open(os.path.join(config, "CuteCom5.conf"), "w") as settings:
        settings.write("[sessions]\n1\\BaudRate=57600\n1\\DataBits=8\n1\\Device=%s\n1\\FlowControl=0\n"
                       "1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\name=Default\nsize=1\n" % device)
    process = subprocess.Popen(["cutecom"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = []

    def opened():
        if not found:
            search = subprocess.run(["xdotool", "search", "--name", "CuteCom"], env=env,
                                    capture_output=True, text=True)
            found.extend(search.stdout.split())
        for window in found:
            subprocess.run(["xdotool", "windowactivate", window, "key", "alt+o"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        return holds(process.pid, device)

    wait_for(f"CuteCom did not open {device}", opened)
    return process, "CuteCom"


class HostCall:
    """The far end of a host call: a TCP port the program's network modem dials."""

    def __init__(self):
        self.listening = socket.socket()
        self.listening.bind(("127.0.0.1", 0))
        self.listening.listen(1)
        self.connection = None

    def dial(self, env, size):
        port = self.listening.getsockname()[1]
        width, height = (int(n) for n in size.split("x"))
        # A click in the terminal gives it the keyboard, which the menus would otherwise take.
        for command in (["xdotool", "mousemove", str(width // 3), str(height // 2), "click", "1"],
                        ["xdotool", "type", "--delay", "20", f"ATDT 127.0.0.1:{port},raw,utf-8,fast"],
                        ["xdotool", "key", "Return"]):
            subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        self.listening.settimeout(START_SECONDS)
        try:
            self.connection, _ = self.listening.accept()
        except OSError:
            sys.exit("whole_program.py: the network modem did not dial the host")
        self.connection.setblocking(False)

    def write(self, data):
        try:
            return self.connection.send(data)
        except BlockingIOError:
            return 0

    def close(self):
        if self.connection:
            self.connection.close()
        self.listening.close()


def run(kind, program, size, seconds, stream="service"):
    """One run on a display of its own: (program's share, server's share)."""
    master, slave = pty.openpty()
    os.set_blocking(master, False)
    device = "net" if stream == "host" else os.ttyname(slave)
    host = HostCall() if stream == "host" else None
    xvfb, display = start_display(size)
    home = tempfile.TemporaryDirectory()
    env = dict(os.environ, DISPLAY=display, HOME=home.name, XDG_CONFIG_HOME=os.path.join(home.name, ".config"))
    env.pop("QT_QPA_PLATFORM", None)
    started = []
    try:
        window_manager = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        started.append(window_manager)
        # A window mapped before openbox manages the screen stays unmanaged, and so never maximised.
        wait_for("openbox did not start",
                 lambda: subprocess.run(["wmctrl", "-m"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0)
        if kind == "cutecom":
            process, title = start_cutecom(home.name, device, env)
        else:
            process, title = start_quorrin(program, home.name, device, env)
        started.append(process)
        wait_for(f"openbox did not maximise {title}",
                 lambda: subprocess.run(["wmctrl", "-r", title, "-b", "add,maximized_vert,maximized_horz"],
                                        env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0)
        for _ in range(30):
            answer_modem(master)
            time.sleep(0.1)
        if host:
            host.dial(env, size)
            time.sleep(2)

        size_needed = int(BYTES_PER_SECOND * (seconds + 1))
        text = host_stream(size_needed) if host else host_text(size_needed)
        program_before, server_before = cpu_seconds(process.pid), cpu_seconds(xvfb.pid)
        start = time.monotonic()
        written, tick = 0, 0
        while True:
            tick += 1
            time.sleep(max(0.0, start + tick * WRITE_EVERY - time.monotonic()))
            elapsed = time.monotonic() - start
            due = min(int(elapsed * BYTES_PER_SECOND), len(text))
            if due > written:
                written += host.write(text[written:due]) if host else os.write(master, text[written:due])
            if not host:
                answer_modem(master)
            if elapsed >= seconds:
                break
        wall = time.monotonic() - start
        return ((cpu_seconds(process.pid) - program_before) / wall,
                (cpu_seconds(xvfb.pid) - server_before) / wall)
    finally:
        for process in reversed(started):
            process.kill()
            process.wait()
        # Ended, not killed, so that it removes its socket and lock for the next run's server.
        xvfb.terminate()
        xvfb.wait()
        os.close(master)
        os.close(slave)
        if host:
            host.close()


def run_again_on_failure(kind, program, size, seconds, stream):
    """A run, started again twice at most when its display or window did not come up."""
    for attempt in range(3):
        try:
            return run(kind, program, size, seconds, stream)
        except SystemExit as failure:
            if attempt == 2:
                raise
            print(f"{failure}; once more", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="build/rel/quorrin")
    parser.add_argument("--compare", help="another build of quorrin, run in the same rounds")
    parser.add_argument("--sizes", default="1366x768,1920x1080")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--stream", choices=["service", "host"], default="service")
    options = parser.parse_args()
    missing = [tool for tool in ("Xvfb", "openbox", "wmctrl") if not shutil.which(tool)]
    if missing:
        sys.exit("whole_program.py needs " + ", ".join(missing) + " (apt-get install xvfb openbox wmctrl)")
    sizes = options.sizes.split(",")
    contenders = [("quorrin", options.program)]
    if options.compare:
        contenders.append(("compared", options.compare))
    if options.stream == "host":
        if not shutil.which("xdotool"):
            sys.exit("whole_program.py --stream host needs xdotool (apt-get install xdotool)")
    elif shutil.which("cutecom") and shutil.which("xdotool"):
        contenders.append(("cutecom", None))
    else:
        print("CuteCom or xdotool is not installed (apt-get install cutecom xdotool): no comparison")

    print(f"text at {BYTES_PER_SECOND} bytes a second for {options.seconds:g} s, maximised, "
          f"{options.rounds} rounds; load before: {os.getloadavg()[0]:.2f}")
    shares = {}
    for round_number in range(options.rounds):
        for size in sizes:
            for kind, program in contenders:
                program_share, server_share = run_again_on_failure(kind, program, size, options.seconds,
                                                                   options.stream)
                shares.setdefault((kind, size), []).append((program_share, server_share))
                print(f"round {round_number + 1} {size} {kind}: program {program_share:.3f}, "
                      f"X server {server_share:.3f}, together {program_share + server_share:.3f}", flush=True)
    print(f"load after: {os.getloadavg()[0]:.2f}")

    together = {}
    for size in sizes:
        for kind, _ in contenders:
            runs = shares[(kind, size)]
            program_share = statistics.median(run[0] for run in runs)
            server_share = statistics.median(run[1] for run in runs)
            together[(kind, size)] = statistics.median(run[0] + run[1] for run in runs)
            print(f"{size} {kind}, medians: program {program_share:.3f}, X server {server_share:.3f}, "
                  f"together {together[(kind, size)]:.3f}")
    if ("cutecom", sizes[0]) in together:
        ratios = [together[("quorrin", size)] / together[("cutecom", size)] for size in sizes]
        for size, ratio in zip(sizes, ratios):
            print(f"{size}: quorrin and its X server / CuteCom and its X server: {ratio:.2f}")
        print(f"ratio: {max(ratios):.2f}")
    else:
        print(f"cpu-share: {together[('quorrin', sizes[0])]:.3f}")


if __name__ == "__main__":
    main()
