#!/usr/bin/python3
"""What a blind user hears: Orca itself, reading the real program, driven by the keyboard.

Starts the built program and Orca on a private X server in a session of its own (a private
session bus, and on it the accessibility bus, as test_atspi.py starts them). Orca speaks
through a speech server of the test's, which writes each utterance to a file instead of a
sound device. The test walks the main window, the file dialog and every control of the
editor by keyboard alone, and checks what Orca said after each step: each box's caption and
whole value, the genre as it changes, the file's name as the editor opens and after a rename,
a refused OK or rename, the write-protected message. Everything spoken is printed, step by
step.

Usage: test_orca.py PROGRAM. Exits 77 (a skip to CTest) when something it needs is missing.
"""

import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import time

from desktop_session import (INTRO, skip_without_session_tools, check, program_argument,
                             run_test, skip, tag_bytes)

# How long one step may take to be spoken (Orca on a loaded machine answers within a second),
# and the whole walk, well within the test's TIMEOUT, so that a walk that goes wrong still
# ends everything it started.
STEP = 20
WALK = 220
deadline = time.monotonic() + WALK

# Orca's speech server: each utterance a line "kind<TAB>text" in the file the environment
# names. Orca finds it by the module name in its settings.
SPEECH_SERVER = r'''
import os

from orca import speechserver

_log = os.environ["TOLVAREN_SPEECH_LOG"]


def _write(kind, text):
    with open(_log, "a", encoding="utf-8") as f:
        f.write("%s\t%s\n" % (kind, " ".join(str(text).split())))


class SpeechServer(speechserver.SpeechServer):
    _server = None

    @staticmethod
    def getFactoryName():
        return "file"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        SpeechServer._server = None

    def getInfo(self):
        return ["file", "file"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            _write("speak", text)

    def speakCharacter(self, character, acss=None):
        _write("char", character)

    def speakKeyEvent(self, event, acss=None):
        _write("key", event.event_string)

    def sayAll(self, utteranceIterator, progressCallback):
        for context, acss in utteranceIterator:
            _write("speak", context.utterance)

    def stop(self):
        pass

    def shutdown(self):
        pass

    def reset(self, text=None, acss=None):
        pass
'''

# Orca as its own launcher starts it, without that launcher's search for other Orcas of this
# user: found, it would refuse to start (or, told to replace them, end the user's own screen
# reader), and two runs of this test side by side would find each other.
ORCA = r'''
import sys

from orca import orca

manager = orca.getSettingsManager()
manager.activate(sys.argv[1], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
'''

class Speech:
    """What Orca has spoken so far, read from its speech server's file."""

    def __init__(self, path):
        self.path = path
        self.mark = 0

    def lines(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                entries = [line.rstrip("\n").split("\t", 1) for line in f]
        except FileNotFoundError:
            return []
        return [text for kind, text in entries if kind == "speak"]

    def since(self):
        return self.lines()[self.mark:]

    def wait(self, done=None, timeout=STEP):
        """Waits until done(lines spoken since the mark) holds, then until Orca has been quiet
        for a moment; returns those lines."""
        end = min(time.monotonic() + timeout, deadline)
        while time.monotonic() < end and done and not done(self.since()):
            time.sleep(0.1)
        heard = self.since()
        while time.monotonic() < end:
            time.sleep(0.7)
            now = self.since()
            if now == heard:
                break
            heard = now
        return heard


def main():
    program = program_argument("test_orca.py")
    skip_without_session_tools()
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        if importlib.util.find_spec("orca") is None:
            raise ImportError("orca")
    except (ImportError, ValueError):
        skip("Orca is not installed (orca)")
    if os.geteuid() == 0 and not shutil.which("setpriv"):
        skip("setpriv is not installed (util-linux)")

    # Ended by CTest's timeout: still end what was started.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit("ended by SIGTERM"))
    def orca_errors(root):
        """Orca's own account of what went wrong, if it gave one."""
        with open(os.path.join(root, "orca.err"), encoding="utf-8", errors="replace") as f:
            print("--- Orca's errors:\n" + f.read()[-3000:])

    run_test("tolvaren-orca-", lambda session, root: Run(session, program, root), orca_errors)


def StartOrca(session, root):
    """Orca with the test's speech server and settings; what it speaks goes to a file."""
    modules = os.path.join(root, "speech")
    os.makedirs(modules)
    with open(os.path.join(modules, "tolvaren_speech_log.py"), "w", encoding="utf-8") as f:
        f.write(SPEECH_SERVER)
    prefs = os.path.join(root, "orca")
    os.makedirs(prefs)
    with open(os.path.join(prefs, "user-settings.conf"), "w", encoding="utf-8") as f:
        json.dump({"general": {"speechServerFactory": "tolvaren_speech_log",
                               "speechServerInfo": None, "enableSpeech": True,
                               "enableBraille": False, "firstStart": False},
                   "profiles": {"default": {"profile": ["Default", "default"]}},
                   "pronunciations": {}, "keybindings": {}}, f)
    log = os.path.join(root, "speech.log")
    # Orca's own words in English whatever the machine's locale, so that only the program's
    # words are checked; the program keeps the session's locale.
    env = dict(session.env, PYTHONPATH=modules, TOLVAREN_SPEECH_LOG=log, LC_ALL="C.UTF-8",
               LANGUAGE="")
    with open(os.path.join(root, "orca.err"), "w", encoding="utf-8") as errors:
        process = session.start([sys.executable, "-c", ORCA, prefs], env=env,
                                stdout=subprocess.DEVNULL, stderr=errors)
    return process, Speech(log)


def Run(session, program, root):
    def xdotool(*args):
        return subprocess.run(["xdotool"] + list(args), env=session.env, capture_output=True,
                              text=True, timeout=30).stdout

    def window_ids(title):
        return xdotool("search", "--onlyvisible", "--name", "^%s$" % title).split()

    def focus_window(title):
        # No window manager here gives a window the keyboard as it is mapped.
        end = min(time.monotonic() + STEP, deadline)
        while time.monotonic() < end:
            found = window_ids(title)
            if found:
                xdotool("windowfocus", "--sync", found[0])
                return True
            time.sleep(0.1)
        return False

    orca_process, speech = StartOrca(session, root)
    if not check(speech.wait(lambda heard: heard, timeout=60), "Orca starts and speaks"):
        return

    # Two tagged files in a folder the file dialog opens in: one to walk and rename, one that
    # cannot be written and has no genre.
    music = os.path.join(root, "music")
    os.makedirs(music)
    walked = os.path.join(music, "05 - Morgenlied.mp3")
    audio = b"\xff\xfb\x90\x00" * 256
    with open(walked, "wb") as f:
        f.write(audio + tag_bytes("Morgenlied", "Die Beispiel", "Lieder", "1999", "", 5, 17))
    # A file of the name a rename wants: that rename is refused.
    with open(os.path.join(music, "05 - Abendlied.mp3"), "wb") as f:
        f.write(audio)
    protected = os.path.join(music, "07 - Nachtlied.mp3")
    with open(protected, "wb") as f:
        f.write(audio + tag_bytes("Nachtlied", "", "", "2001", "", 7, 255))
    os.chmod(protected, 0o444)

    argv = [program]
    if os.geteuid() == 0:
        # As root a file's mode binds nobody: the program runs without the capabilities that
        # override it, as it runs for a user.
        argv = ["setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"] + argv
    started = len(speech.lines())
    tolvaren = session.start(argv, cwd=music)

    steps = []

    def step(name, keys=(), text=None, done=None, since=None):
        """Presses keys (and types text), then waits until done(lines) holds; returns what
        Orca said since then (or since the given place in what it said)."""
        speech.mark = len(speech.lines()) if since is None else since
        if keys:
            xdotool("key", "--delay", "80", *keys)
        if text is not None:
            xdotool("type", "--delay", "40", text)
        heard = speech.wait(done)
        steps.append((name, heard))
        print("--- %s: Orca said" % name)
        for line in heard:
            print("    " + line)
        return heard

    def said(heard, text):
        return any(text in line for line in heard)

    def index_of(heard, text):
        return next((i for i, line in enumerate(heard) if text in line), -1)

    def whole_value_last(heard, caption, value, limit):
        """The box's caption is spoken, and the last utterance between it and the box's limit
        starts with the whole value, not with part of it."""
        first = index_of(heard, caption)
        end = index_of(heard[first + 1:], "höchstens %d Zeichen" % limit) + first + 1
        if first < 0 or end <= first:
            return False
        between = heard[first + 1:end]
        if not value:
            return not between
        last = between[-1] if between else ""
        return last == value or (last.startswith(value) and not last[len(value)].isalnum())

    # The main window: its title and introduction as it opens, then each control by Tab.
    if not check(focus_window("Tolvaren"), "the main window is mapped"):
        return
    heard = step("the main window opens and has the keyboard", since=started,
                 done=lambda lines: said(lines, "Beenden"))
    check(said(heard, "Tolvaren") and said(heard, INTRO),
          "the main window is spoken with its title and introduction")
    check(said(heard, "Beenden"), "Beenden, the first focus, is spoken")
    for name, spoken in (("MP3 wählen", "MP3 wählen"), ("the link", "tolvaren.example.org"),
                         ("Beenden", "Beenden"), ("MP3 wählen", "MP3 wählen")):
        heard = step("Tab: " + name, ["Tab"], done=lambda lines, s=spoken: said(lines, s))
        check(said(heard, spoken), "Tab: %s is spoken" % spoken)
    check(said(steps[-3][1], "zur Homepage..."), "the link's tooltip is spoken with it")

    # The file dialog, by keyboard.
    heard = step("Space: the file dialog", ["space"],
                 done=lambda lines: said(lines, "Öffnen") or said(lines, "Open"))
    check(said(heard, "Öffnen") or said(heard, "Open"), "the file dialog is spoken as it opens")
    focus_window("Öffnen") or focus_window("Open")

    # The editor: its title and the file's name, then the first box.
    step("the file's name typed", ["ctrl+a"], "05 - Morgenlied.mp3")
    heard = step("Enter: the editor opens", ["Return"],
                 done=lambda lines: said(lines, "höchstens 30 Zeichen"))
    focus_window("MP3 TAG-Editor")
    opened = index_of(heard, "MP3 TAG-Editor")
    named = index_of(heard, "05 - Morgenlied.mp3")
    check(opened >= 0, "the editor is spoken by its title as it opens")
    check(named >= 0 and (index_of(heard, "Interpret:") < 0 or
                          named < index_of(heard, "Interpret:")),
          "the file's name is spoken as the editor opens, before its first box")
    check(whole_value_last(heard, "Interpret:", "Die Beispiel", 30),
          "Interpret: is spoken with its whole value, Die Beispiel, last")

    # Every control by Tab: each box with its caption and whole value.
    boxes = (("Titel:", "Morgenlied", 30), ("Album:", "Lieder", 30), ("Track:", "05", 3),
             ("Jahr:", "1999", 4))
    for caption, value, limit in boxes:
        heard = step("Tab: " + caption, ["Tab"],
                     done=lambda lines, n=limit: said(lines, "höchstens %d Zeichen" % n))
        check(whole_value_last(heard, caption, value, limit),
              "%s is spoken with its whole value, %s, last" % (caption, value))
    heard = step("Tab: Stil", ["Tab"], done=lambda lines: said(lines, "Rock"))
    check(said(heard, "Stil") and said(heard, "Rock"), "Stil: is spoken with its genre, Rock")
    heard = step("Tab: Kommentar", ["Tab"], done=lambda lines: said(lines, "höchstens 28"))
    check(whole_value_last(heard, "Kommentar:", "", 28), "Kommentar: is spoken, empty")
    for button in ("OK", "Abbrechen", "Umbenennen"):
        heard = step("Tab: " + button, ["Tab"], done=lambda lines, b=button: said(lines, b))
        check(said(heard, button), "Tab: %s is spoken" % button)

    # The genre, by its access key, the arrows and a letter: each new genre is spoken.
    heard = step("Alt+S: Stil", ["alt+s"], done=lambda lines: said(lines, "Rock"))
    check(said(heard, "Stil") and said(heard, "Rock"), "Alt+S: Stil is spoken with Rock")
    for key, genre in (("Down", "Techno"), ("Up", "Rock"), ("End", "Synth Pop"),
                       ("Home", "Blues"), ("p", "Pop")):
        heard = step("%s in Stil" % key, [key], done=lambda lines, g=genre: said(lines, g))
        check(said(heard, genre), "%s in Stil: the new genre, %s, is spoken" % (key, genre))

    # A refused OK: a track outside 0-255.
    heard = step("Alt+R: Track", ["alt+r"], done=lambda lines: said(lines, "höchstens 3"))
    step("300 typed into Track", text="300")
    heard = step("Enter: OK, refused", ["Return"],
                 done=lambda lines: said(lines, "Nicht gespeichert"))
    check(said(heard, "Nicht gespeichert: Track nicht zwischen 0 und 255"),
          "a refused OK says why: the track")
    check(window_ids("MP3 TAG-Editor"), "the editor stays open")
    step("Ctrl+A, 05 typed into Track", ["ctrl+a"], "05")

    # A refused rename, then a rename: the new name is spoken.
    step("Alt+T: Titel", ["alt+t"], done=lambda lines: said(lines, "höchstens 30"))
    step("Abendlied typed", text="Abendlied")
    heard = step("Alt+U: Umbenennen, refused", ["alt+u"],
                 done=lambda lines: said(lines, "Nicht umbenannt"))
    check(said(heard, "Nicht umbenannt"), "a refused rename is spoken")
    check(os.path.exists(walked), "the file keeps its name")
    step("Alt+T: Titel", ["alt+t"], done=lambda lines: said(lines, "höchstens 30"))
    step("Ctrl+A, Wiegenlied typed", ["ctrl+a"], "Wiegenlied")
    heard = step("Alt+U: Umbenennen", ["alt+u"],
                 done=lambda lines: said(lines, "05 - Wiegenlied.mp3"))
    check(said(heard, "Datei: 05 - Wiegenlied.mp3"), "after the rename the new name is spoken")
    check(os.path.exists(os.path.join(music, "05 - Wiegenlied.mp3")), "the file is renamed")

    heard = step("Escape: Abbrechen", ["Escape"], done=lambda lines: said(lines, "MP3 wählen"))
    check(said(heard, "Tolvaren") and said(heard, "MP3 wählen"),
          "back in the main window, on MP3 wählen")

    # A file that cannot be written, with no genre: the genre chosen from there is spoken,
    # then the write fails and says so.
    focus_window("Tolvaren")
    step("Space: the file dialog again", ["space"],
         done=lambda lines: said(lines, "Öffnen") or said(lines, "Open"))
    focus_window("Öffnen") or focus_window("Open")
    step("the write-protected file's name", ["ctrl+a"], "07 - Nachtlied.mp3")
    heard = step("Enter: the editor opens on it", ["Return"],
                 done=lambda lines: said(lines, "höchstens 30 Zeichen"))
    focus_window("MP3 TAG-Editor")
    check(said(heard, "07 - Nachtlied.mp3"), "its name is spoken as the editor opens")
    step("Alt+K: Kommentar", ["alt+k"], done=lambda lines: said(lines, "höchstens 28"))
    step("neu typed", text="neu")
    heard = step("Alt+S, Down: Blues", ["alt+s", "Down"], done=lambda lines: said(lines, "Blues"))
    check(said(heard, "Blues"), "the chosen genre, Blues, is spoken")
    heard = step("Enter: OK", ["Return"], done=lambda lines: said(lines, "schreibgeschützt"))
    check(said(heard, "Datei ist schreibgeschützt."), "the write-protected message is spoken")
    check(said(heard, "MP3-TAG speichern"), "with its title")
    heard = step("Enter: the message closes, and the editor",
                 ["Return"], done=lambda lines: said(lines, "MP3 wählen"))
    check(said(heard, "MP3 wählen"), "back in the main window")
    focus_window("Tolvaren")

    step("Alt+B: Beenden", ["alt+b"], done=lambda lines: tolvaren.poll() is not None)
    try:
        code = tolvaren.wait(STEP)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "Alt+B (Beenden) ends the program, with 0 (%s)" % code)
    check(orca_process.poll() is None, "Orca ran to the end")


if __name__ == "__main__":
    main()
