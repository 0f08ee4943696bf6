#!/usr/bin/env python3
"""console_test.py WINE-RUN TARNEX-EXE: tarnex.exe on a console, as a Windows user meets it.

Under Wine a pseudo-terminal is a console: GetConsoleMode succeeds on it and Wine's conhost
draws on the terminal. With WINEDEBUG=trace+console conhost also reports each mode it is
given ("screen_buffer_ioctl set 7 mode") and each text written ("write_console L\"...\"",
escape characters as \\001b), on the same terminal. The runs check that text arrives as
characters and that no escape sequence reaches the console while its virtual-terminal
processing is off.
"""
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

VIRTUAL_TERMINAL_PROCESSING = 0x4
TRACE = re.compile(r"[0-9a-f]{4}:trace:console:(\w+) (.*)")


def run_on_console(wine_run, args, cwd, appdata):
    """Runs the program with a pseudo-terminal as its three standard streams."""
    master, slave = os.openpty()
    # Wide enough that no line of the program wraps.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 400, 0, 0))
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TARNEX_WINEDEBUG="trace+console",
               TARNEX_TEST_APPDATA=appdata)
    child = subprocess.Popen([wine_run] + args, stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                             env=env, start_new_session=True)
    os.close(slave)
    out = b""
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 5)
        if not ready:
            if child.poll() is not None:
                break
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # every writer has closed the terminal
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    code = child.wait(timeout=60)
    return code, out.decode("utf-8", errors="replace")


def console_events(terminal):
    """The modes set and the texts written, in the order conhost met them."""
    events = []
    for line in terminal.splitlines():
        match = TRACE.search(line)
        if not match:
            continue
        what, rest = match.groups()
        if what == "screen_buffer_ioctl":
            mode = re.match(r"(?:set|returning mode) (\d+)", rest)
            if mode:
                events.append(("mode", int(mode.group(1))))
        elif what == "write_console":
            events.append(("write", rest))
    return events


def written(events, text):
    """Whether some text given to the console contains `text` (in the trace's spelling)."""
    return any(kind == "write" and text in value for kind, value in events)


failures = []


def check(condition, what, terminal):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}\n--- terminal:\n{terminal}\n---", file=sys.stderr)


def check_no_escape_while_off(events, what, terminal):
    mode = None
    for kind, value in events:
        if kind == "mode":
            mode = value
        elif "\\001b" in value and (mode is None or not mode & VIRTUAL_TERMINAL_PROCESSING):
            check(False, f"{what}: an escape sequence reached the console in mode {mode}: {value[:120]}",
                  terminal)
            return


def main():
    wine_run, exe = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        # A user folder beyond ASCII, as the log folder's key-value shows it.
        appdata_dir = os.path.join(tmp, "Jos\u00e9")
        os.mkdir(appdata_dir)
        appdata = "Z:" + appdata_dir.replace("/", "\\")

        # (arguments, exit code, texts the console must be given in the trace's spelling)
        runs = [
            # Help on standard output: styled, but only once processing is on.
            (["--help"], 0, ["Options:", "\\001b[1m"]),
            # A usage error on standard error, before any logging is set up.
            (["--in-fil", "x"], 2, ["unexpected argument"]),
            # A name beyond ASCII in an error report: U+00E9 itself, not its UTF-8 bytes.
            (["-i", "caf\u00e9.gif"], 1, ["caf\\00e9.gif"]),
        ]
        terminals = {}
        for args, expected_code, texts in runs:
            what = " ".join(args)
            code, terminal = run_on_console(wine_run, [exe] + args, tmp, appdata)
            terminals[what] = terminal
            events = console_events(terminal)
            check(code == expected_code, f"{what} exited with {code}, not {expected_code}", terminal)
            for text in texts:
                check(written(events, text), f"{what}: the console was not given {text}", terminal)
            check_no_escape_while_off(events, what, terminal)

        # Conhost writes what it was given to the terminal as UTF-8: the report and the log
        # folder's key-value show as characters, not as UTF-8 bytes read in the console's
        # code page ("caf\u251c\u2310").
        terminal = terminals["-i caf\u00e9.gif"]
        check("graphic file: caf\u00e9.gif" in terminal, "the terminal does not show caf\u00e9.gif", terminal)
        check("\\\\Jos\u00e9\\\\Tarsivo" in terminal, "the terminal does not show the log folder's Jos\u00e9",
              terminal)
        check("\u251c" not in terminal, "UTF-8 bytes were shown in the console's code page", terminal)

    if failures:
        sys.exit(1)
    print("console ok")


main()
