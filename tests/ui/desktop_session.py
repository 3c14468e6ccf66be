"""What the screen-reader tests (test_atspi.py, test_orca.py) share: their checks and skips,
tag bytes for their files, and a private desktop session to run the real program in.

A session is an X server of its own (no TCP), a private session bus, and on it the
accessibility bus, started and switched on as a screen reader switches it on. Nothing of the
caller's desktop (its DISPLAY, buses, XDG folders, Qt settings) reaches it.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

SKIP = 77  # the exit status CTest takes for skipped
INTRO = ("Mit diesem Demo können Sie eine MP3-Datei auswählen und die TAG-Informationen lesen "
         "und schreiben! Verwendet wird jeweils der ID3TAG Version 1.")
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def skip_without_session_tools():
    """Skips, with the reason, where the session cannot be made."""
    for tool in ("Xvfb", "dbus-daemon", "dbus-send", "xdotool"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    if not os.access(LAUNCHER, os.X_OK):
        skip("at-spi2-core is not installed (no " + LAUNCHER + ")")


def program_argument(script):
    """The program the test is given, as an absolute path."""
    if len(sys.argv) != 2:
        sys.exit("usage: %s PROGRAM" % script)
    return os.path.abspath(sys.argv[1])


def run_test(prefix, body, after_failure=None):
    """Runs body(session, root) in a session of its own in a fresh folder, ends what was
    started and removes the folder, whatever happens, then exits with the verdict.
    after_failure(root) may add to the output before the folder goes."""
    root = tempfile.mkdtemp(prefix=prefix)
    session = None
    try:
        session = Session(root)
        body(session, root)
        if failures and after_failure:
            after_failure(root)
    finally:
        if session:
            session.end()
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
    print("all checks passed")


def tag_bytes(title, artist, album, year, comment, track, genre):
    def fixed(text, width):
        return text.encode("cp1252").ljust(width, b"\0")
    return (b"TAG" + fixed(title, 30) + fixed(artist, 30) + fixed(album, 30) + fixed(year, 4) +
            fixed(comment, 28) + bytes([0, track, genre]))


class Session:
    """Xvfb, a session bus and what the bus starts, and the processes started in it; ended
    in reverse order: those started in it, then the accessibility bus, the session bus and
    the X server."""

    def __init__(self, root):
        self.processes = []
        self.launcher = None
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "DBUS_", "AT_SPI", "XDG_", "WAYLAND"))}
        self.env.pop("DISPLAY", None)
        for name in ("home", "run"):
            os.makedirs(os.path.join(root, name), mode=0o700)
        self.env["HOME"] = os.path.join(root, "home")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(root, "run")

        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24"], pass_fds=(write_end,), stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.env["DISPLAY"] = ":" + f.readline().strip()

        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=" + os.path.join(root, "run", "bus")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.base = len(self.processes)

        # Accessibility on, as a screen reader puts it on: the bus starts the launcher.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                        "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                       env=self.env, check=True, stdout=subprocess.DEVNULL, timeout=30)
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
             "string:org.a11y.Bus"], env=self.env, check=True, capture_output=True, text=True,
            timeout=30)
        self.launcher = int(reply.stdout.split()[-1])

    def start(self, argv, cwd=None, env=None, **kwargs):
        process = subprocess.Popen(argv, cwd=cwd, env=env or self.env, **kwargs)
        self.processes.append(process)
        return process

    def end(self):
        for process in reversed(self.processes[self.base:]):
            self._stop(process)
        # The launcher ends the accessibility bus and the registry it started.
        if self.launcher:
            try:
                os.kill(self.launcher, signal.SIGTERM)
            except OSError:
                pass
        for process in reversed(self.processes[:self.base]):
            self._stop(process)

    @staticmethod
    def _stop(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
