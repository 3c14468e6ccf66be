#!/usr/bin/python3
"""The program as a screen reader meets it: over AT-SPI, driven by the keyboard.

Starts the built program on a private X server in a session of its own (a private session
bus, on which the accessibility bus is started as a desktop starts it, and accessibility
switched on as a screen reader switches it on), opens a tagged file through the program's
own file dialog, and reads both windows' accessibility trees with pyatspi. Prints both trees.

Usage: test_atspi.py PROGRAM. Exits 77 (a skip to CTest) when something it needs is missing.
"""

import os
import subprocess
import sys
import time

from desktop_session import (INTRO, skip_without_session_tools, check, program_argument,
                             run_test, skip, tag_bytes)

URL = "https://tolvaren.example.org/"


def record_urls(session, root):
    """Gives the session a URL handler that records what it was given, in session.opened."""
    os.makedirs(os.path.join(root, "bin"), mode=0o700)
    session.opened = os.path.join(root, "opened")
    handler = os.path.join(root, "bin", "xdg-open")
    with open(handler, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >>'%s'\n" % session.opened)
    os.chmod(handler, 0o755)
    session.env["PATH"] = (os.path.join(root, "bin") + ":" +
                           session.env.get("PATH", "/usr/bin:/bin"))


def main():
    program = program_argument("test_atspi.py")
    skip_without_session_tools()
    try:
        import gi  # noqa: F401  (pyatspi's own dependency, looked for before the session)
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError):
        skip("pyatspi is not installed (python3-pyatspi)")

    def body(session, root):
        record_urls(session, root)
        # pyatspi finds the accessibility bus through the session it runs in.
        os.environ.clear()
        os.environ.update(session.env)
        try:
            import pyatspi
        except ImportError:
            skip("pyatspi is not installed (python3-pyatspi)")
        Run(pyatspi, session, program, root)

    run_test("tolvaren-atspi-", body)


def Run(pyatspi, session, program, root):
    from gi.repository import GLib

    events = []

    def listener(event):
        events.append((event.type, event.source, event.detail1, event.any_data))

    for kind in ("focus:", "object:state-changed:focused", "object:selection-changed",
                 "object:text-changed", "object:property-change", "object:value-changed"):
        pyatspi.Registry.registerEventListener(listener, kind)

    def pump():
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def wait_for(what, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            pump()
            try:
                result = what()
            except Exception:  # a window or object that went away while asked
                result = None
            if result:
                return result
            time.sleep(0.05)
        return None

    def keys(*names):
        subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), env=session.env,
                       check=True)

    def focus_window(title):
        # No window manager here gives a window the keyboard as it is mapped.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                               env=session.env, capture_output=True, text=True).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], env=session.env)
        return bool(found)

    def type_text(text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=session.env, check=True)

    def describe(node):
        role = node.getRoleName()
        text = "%s %r" % (role, node.name)
        if node.description:
            text += " description=%r" % node.description
        try:
            value = node.queryText().getText(0, -1)
            if value != node.name:
                text += " text=%r" % value
        except NotImplementedError:
            pass
        try:
            action = node.queryAction()
            text += " actions=%s" % [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            pass
        for relation in node.getRelationSet():
            target = relation.getTarget(0)
            text += " %s=%r" % (pyatspi.relationToString(relation.getRelationType()),
                                target.name if target else None)
        states = node.getState()
        for state, name in ((pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_FOCUSABLE,
                                                                 "focusable"),
                            (pyatspi.STATE_SELECTED, "selected")):
            if states.contains(state):
                text += " [" + name + "]"
        return text

    def dump(node, depth=0):
        print("  " * depth + describe(node))
        if node.getRole() == pyatspi.ROLE_LIST:
            # The genre list: only its chosen item, not all 148.
            chosen = [c for c in node if c and c.getState().contains(pyatspi.STATE_SELECTED)]
            print("  " * (depth + 1) + "(%d items, selected: %s)" %
                  (node.childCount, [c.name for c in chosen]))
            return
        for child in node:
            if child:
                dump(child, depth + 1)

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app and app.name == "tolvaren" and app.childCount > 0:
                return app
        return None

    def window(name):
        app = application()
        for w in app or []:
            if w and w.name == name and w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        return None

    def children(node):
        return {c.name: c for c in node if c}

    def focused(node):
        return node.getState().contains(pyatspi.STATE_FOCUSED)

    # A tagged file in a folder the file dialog opens in.
    music = os.path.join(root, "music")
    os.makedirs(music)
    path = os.path.join(music, "05 - Morgenlied.mp3")
    with open(path, "wb") as f:
        f.write(b"\xff\xfb\x90\x00" * 256 + tag_bytes(
            "Morgenlied", "Die Beispiel", "Lieder", "1999", "", 5, 17))

    tolvaren = session.start([program], music)
    main_window = wait_for(lambda: window("Tolvaren"))
    if not check(main_window is not None, "the main window is offered over AT-SPI"):
        return
    print("--- main window")
    dump(main_window)
    check(main_window.getRole() == pyatspi.ROLE_FRAME, "the main window is a frame")
    check(main_window.description == INTRO, "its description is the introduction")
    controls = children(main_window)
    expected = [("Beenden", pyatspi.ROLE_PUSH_BUTTON), ("MP3 wählen", pyatspi.ROLE_PUSH_BUTTON),
                ("tolvaren.example.org", pyatspi.ROLE_LINK), (INTRO, pyatspi.ROLE_LABEL)]
    for name, role in expected:
        check(name in controls and controls[name].getRole() == role,
              "%s is a %s" % (name[:20], pyatspi.Role(role)))
    link = controls.get("tolvaren.example.org")
    if not link:
        return
    check(link.description == "zur Homepage...", "the link's description is its tooltip")
    action = link.queryAction()
    check(action.nActions >= 1 and action.getName(0) == "Press", "the link's action is Press")
    check(wait_for(lambda: focus_window("Tolvaren")), "the main window is mapped")
    check(wait_for(lambda: focused(controls["Beenden"])), "Beenden has the focus at start")

    def opened():
        try:
            with open(session.opened, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    # Tab order: Beenden, MP3 wählen, the link; Enter and Space follow it; so does its action.
    keys("Tab")
    check(wait_for(lambda: focused(controls["MP3 wählen"])), "Tab: MP3 wählen")
    keys("Tab")
    check(wait_for(lambda: focused(link)), "Tab again: the link")
    keys("Return")
    check(wait_for(lambda: opened() == [URL]), "Enter on the link opens " + URL)
    keys("space")
    check(wait_for(lambda: opened() == [URL] * 2), "Space on the link opens it")
    action.doAction(0)
    check(wait_for(lambda: opened() == [URL] * 3), "the link's action opens it")
    keys("Tab")
    check(wait_for(lambda: focused(controls["Beenden"])), "Tab from the link: Beenden")

    # Into the editor through the file dialog, by keyboard alone.
    keys("Tab", "space")
    dialog = wait_for(lambda: window("Öffnen") or window("Open"))
    if not check(dialog is not None, "MP3 wählen opens the file dialog"):
        return
    wait_for(lambda: focus_window(dialog.name))
    type_text("05 - Morgenlied.mp3")
    keys("Return")
    editor = wait_for(lambda: window("MP3 TAG-Editor"))
    if not check(editor is not None, "the editor opens on the file"):
        return
    wait_for(lambda: focus_window("MP3 TAG-Editor"))
    wait_for(lambda: children(editor).get("05 - Morgenlied.mp3"))
    print("--- editor")
    dump(editor)
    check(editor.getRole() == pyatspi.ROLE_DIALOG, "the editor is a dialog")
    check(editor.description == "Datei: 05 - Morgenlied.mp3",
          "its description names its file, read as it opens")

    controls = {}
    for c in editor:
        if c:
            controls.setdefault(c.name, c)

    def relation(node, kind):
        for r in node.getRelationSet():
            if r.getRelationType() == kind and r.getNTargets() > 0:
                return r.getTarget(0)
        return None

    def labelled_by(node):
        target = relation(node, pyatspi.RELATION_LABELLED_BY)
        return target.name if target else None

    name_label = controls.get("05 - Morgenlied.mp3")
    if check(name_label is not None, "the file name is shown"):
        check(labelled_by(name_label) == "Datei:", "the file name is labelled by Datei:")
        check(name_label.description == path, "its description is the whole path")
        caption = controls.get("Datei:")
        check(caption is not None and relation(caption, pyatspi.RELATION_LABEL_FOR) is not None
              and relation(caption, pyatspi.RELATION_LABEL_FOR).name == "05 - Morgenlied.mp3",
              "Datei: is the label for the file name")

    # Every text box, by its caption, with the text the tag holds.
    boxes = {}
    for c in editor:
        if c and c.getRole() == pyatspi.ROLE_TEXT:
            boxes[labelled_by(c)] = c
    for caption, text, limit in (("Interpret:", "Die Beispiel", 30), ("Titel:", "Morgenlied", 30),
                                 ("Album:", "Lieder", 30), ("Track:", "05", 3),
                                 ("Jahr:", "1999", 4), ("Kommentar:", "", 28)):
        box = boxes.get(caption)
        if not check(box is not None and box.queryText().getText(0, -1) == text,
                     "the text box labelled %s holds %r" % (caption, text)):
            continue
        check(box.description == "höchstens %d Zeichen" % limit,
              "its description is its limit, %d characters" % limit)

    combos = [c for c in editor if c and c.getRole() == pyatspi.ROLE_COMBO_BOX]
    if not check(len(combos) == 1, "one combo box"):
        return
    combo = combos[0]

    def value():
        try:
            return combo.queryText().getText(0, -1)
        except NotImplementedError:
            return None

    def selected_item():
        lists = [c for c in combo if c and c.getRole() == pyatspi.ROLE_LIST]
        chosen = [c.name for c in lists[0] if c and c.getState().contains(
            pyatspi.STATE_SELECTED)] if lists else []
        return chosen[0] if len(chosen) == 1 else None

    check(combo.name == "Stil", "the combo box is named Stil")
    check(labelled_by(combo) == "Stil:", "the combo box is labelled by Stil:")
    check(value() == "Rock", "after the load its value is the tag's genre, Rock")
    check(selected_item() == "Rock", "and Rock is the selected item of its list")
    for name in ("OK", "Abbrechen", "Umbenennen"):
        check(name in controls and controls[name].getRole() == pyatspi.ROLE_PUSH_BUTTON,
              name + " is a push button")

    # The genre by keyboard: the access key, an arrow, a letter. Each change is announced.
    def announced(genre):
        return lambda: any(
            e[1] == combo and e[0].startswith("object:text-changed:insert") and e[3] == genre
            for e in events) and any(
            e[1] == combo and e[0].startswith("object:selection-changed") for e in events)

    del events[:]
    keys("alt+s")
    check(wait_for(lambda: focused(combo)), "Alt+S: the combo box has the focus")
    check(wait_for(lambda: any(e[1] == combo and e[0].startswith(("focus", "object:state"))
                               for e in events)), "its focus is announced")
    # The keyboard focus stays on the box as the genre changes; a screen reader is shown the
    # list's current item, the new genre, as it is for a typed letter, and speaks it.
    def current_item(genre):
        return lambda: any(e[0].startswith(("focus", "object:state-changed:focused")) and
                           e[1] != combo and e[1].name == genre for e in events)
    check(value() == "Rock", "on focus its value is Rock")
    del events[:]
    keys("Down")
    check(wait_for(lambda: value() == "Techno"), "Down: the value is Techno")
    check(wait_for(announced("Techno")), "the change to Techno is announced")
    check(selected_item() == "Techno", "and Techno is the selected item")
    check(wait_for(current_item("Techno")), "Techno is shown as the list's current item")
    check(focused(combo), "the keyboard focus stays on the combo box")
    del events[:]
    keys("p")
    check(wait_for(lambda: value() == "Pranks"), "typing p: the value is Pranks")
    check(wait_for(announced("Pranks")), "the change to Pranks is announced")
    check(wait_for(current_item("Pranks")), "Pranks is shown as the list's current item")
    print("--- editor after Down and p")
    dump(combo)

    keys("Escape")
    check(wait_for(lambda: window("MP3 TAG-Editor") is None), "Escape closes the editor")
    check(tolvaren.poll() is None, "the program still runs")
    focus_window("Tolvaren")
    keys("alt+b")
    try:
        code = tolvaren.wait(15)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "Alt+B (Beenden) ends it, with 0 (%s)" % code)


if __name__ == "__main__":
    main()
