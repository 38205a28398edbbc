#!/usr/bin/env python3
"""What the whole program costs while the host's text arrives at line speed.

Starts quorrin on a virtual X display (Xvfb, with openbox to maximise its
window) with COM1 on a pseudo-terminal, then plays the modem on the other end:
Japanese code page 932 text at 57,600 bit/s (5,760 bytes a second) for the
given seconds, written every 3 ms as a UART hands it over. Prints the
program's CPU time / wall time over that time as its last line,
"cpu-share: N.NNN". Needs xvfb, openbox and wmctrl.

    bench/whole_program.py [--program build/rel/quorrin] [--size 1366x768] [--seconds 10]
"""

import argparse
import os
import pty
import random
import shutil
import subprocess
import sys
import tempfile
import time

BYTES_PER_SECOND = 5760
WRITE_EVERY = 0.003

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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="build/rel/quorrin")
    parser.add_argument("--size", default="1366x768")
    parser.add_argument("--seconds", type=float, default=10)
    options = parser.parse_args()
    missing = [tool for tool in ("Xvfb", "openbox", "wmctrl") if not shutil.which(tool)]
    if missing:
        sys.exit("whole_program.py needs " + ", ".join(missing) + " (apt-get install xvfb openbox wmctrl)")

    master, slave = pty.openpty()
    os.set_blocking(master, False)
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", options.size + "x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = ":" + os.read(read_end, 64).decode().strip()
    home = tempfile.TemporaryDirectory()
    env = dict(os.environ, DISPLAY=display, HOME=home.name)
    env.pop("QT_QPA_PLATFORM", None)
    started = []
    try:
        started.append(subprocess.Popen(["openbox"], env=env, stderr=subprocess.DEVNULL))
        program = subprocess.Popen([options.program, "--home", os.path.join(home.name, "quorrin"),
                                    "--port", "COM1=" + os.ttyname(slave)],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(program)
        time.sleep(5)
        subprocess.run(["wmctrl", "-r", "Quorrin", "-b", "add,maximized_vert,maximized_horz"], env=env)
        for _ in range(30):
            answer_modem(master)
            time.sleep(0.1)

        text = host_text(int(BYTES_PER_SECOND * (options.seconds + 1)))
        cpu_before = cpu_seconds(program.pid)
        start = time.monotonic()
        written, tick = 0, 0
        while True:
            tick += 1
            time.sleep(max(0.0, start + tick * WRITE_EVERY - time.monotonic()))
            elapsed = time.monotonic() - start
            due = min(int(elapsed * BYTES_PER_SECOND), len(text))
            if due > written:
                written += os.write(master, text[written:due])
            answer_modem(master)
            if elapsed >= options.seconds:
                break
        share = (cpu_seconds(program.pid) - cpu_before) / (time.monotonic() - start)
        print(f"{options.size}, maximised: {written} bytes in {options.seconds:g} s")
        print(f"cpu-share: {share:.3f}")
    finally:
        for process in reversed(started):
            process.kill()
            process.wait()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    main()
