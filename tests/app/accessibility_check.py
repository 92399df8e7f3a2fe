#!/usr/bin/python3
"""Drives each of the program's four windows through the accessibility bus, as a screen
reader sees them, and lists the interactive controls that have no name (or are named
by their own value). Run inside an X server and a session bus:

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
        accessibility_check.py SHOW_WINDOW

SHOW_WINDOW is the helper that shows one window. An unnamed control in any window fails
the check, and so does a control named other than a sighted user reads it. Each window
is also shown at QT_SCALE_FACTOR=2 and must lie on the 1280x1024 screen. Shown busy
(--live), the main window's terminal must announce its new lines, its progress bar its
value, and the debug window's display its changed line.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WINDOWS = ["main", "editor", "versions", "debug"]
SCREEN = (1280, 1024)

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_TERMINAL,
}
# Controls whose value a name must not merely repeat.
VALUED = {pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY}


def start_bus():
    """The accessibility bus of this session and its registry."""
    for launcher in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"):
        if os.path.exists(launcher):
            return subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
    sys.exit("accessibility_check: at-spi-bus-launcher is missing (Debian package at-spi2-core)")


def show(helper, window, scale=None, live=False):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", ASAN_OPTIONS="detect_leaks=0")
    env.pop("QT_SCALE_FACTOR", None)
    if scale:
        env["QT_SCALE_FACTOR"] = str(scale)
    process = subprocess.Popen([helper, window] + (["--live"] if live else []), env=env,
                               stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline().split()
    if not line or line[0] != "shown":
        process.kill()
        sys.exit(f"accessibility_check: the {window} window did not come up")
    return process, [int(v) for v in line[1:5]]


def application(pid, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def value_of(node):
    if node.getRole() == pyatspi.ROLE_COMBO_BOX:
        # An editable box's text is in its edit field.
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None and child.getRole() == pyatspi.ROLE_TEXT:
                return value_of(child)
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    try:
        return str(int(node.queryValue().currentValue))
    except NotImplementedError:
        return None


def walk(node, path, out):
    """(path, role name, name, node) of every node below node."""
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        role = child.getRoleName()
        here = f"{path}/{role}[{i}]"
        out.append((here, child.getRole(), child.name or "", child))
        walk(child, here, out)
    return out


def check_window(helper, window):
    process, _ = show(helper, window)
    problems, notes = [], []
    try:
        app = application(process.pid)
        if app is None:
            return [f"{window}: the program did not appear on the accessibility bus"], notes
        nodes = walk(app, "", [])
        unnamed = set()
        for path, role, name, node in nodes:
            # A hidden control is neither read nor reached.
            if role not in INTERACTIVE or not node.getState().contains(pyatspi.STATE_VISIBLE):
                continue
            # The edit field of a combo box is part of the box.
            parent = node.parent
            if role == pyatspi.ROLE_TEXT and parent is not None and parent.getRole() == pyatspi.ROLE_COMBO_BOX:
                if not name:
                    unnamed.add(f"{window}: {node.getRoleName()} at {path}")
                continue
            if not name.strip():
                unnamed.add(f"{window}: {node.getRoleName()} at {path}")
            elif role in VALUED and value_of(node) == name and name.strip():
                unnamed.add(f"{window}: {node.getRoleName()} at {path} (named by its value {name!r})")
        problems += [f"unnamed: {entry}" for entry in sorted(unnamed)]
        problems += check_names(window, nodes)
        if window == "main":
            problems += check_main(app, nodes)
        elif window == "debug":
            problems += check_debug(nodes)
        elif window == "editor":
            problems += check_editor(nodes)
    finally:
        process.kill()
        process.wait()
    return problems, notes


def check_names(window, nodes):
    """A name is what a user reads: whole (no label cut after its first line), and
    controls side by side are told apart."""
    problems = []
    siblings = {}
    for path, role, name, node in nodes:
        if role not in INTERACTIVE or not name.strip():
            continue
        # A combo box's list and edit field are parts of the box, named as it is.
        parent = node.parent
        if parent is not None and parent.getRole() == pyatspi.ROLE_COMBO_BOX:
            continue
        if name.rstrip().endswith("/"):
            problems.append(f"{window}: {node.getRoleName()} at {path} named by half its label {name!r}")
        siblings.setdefault((path.rsplit("/", 1)[0], name), []).append(path)
    for (_, name), paths in siblings.items():
        if len(paths) > 1:
            problems.append(f"{window}: {len(paths)} controls side by side named {name!r}: {', '.join(paths)}")
    return problems


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def check_debug(nodes):
    """The board's display: four lines read as text, named by what they show; the
    recording buttons named by their captions."""
    problems = []
    for line in range(1, 5):
        found = [n for _, _, _, n in nodes if n.description == f"Anzeige des Boards, Zeile {line}"]
        if not found:
            problems.append(f"debug: display line {line} is not on the bus as such")
            continue
        shown = text_of(found[0])
        if shown is None:
            problems.append(f"debug: display line {line} offers no text")
        elif (found[0].name or "") != shown.strip():
            problems.append(f"debug: display line {line} is named {found[0].name!r}, shows {shown!r}")
    names = {name for _, role, name, _ in nodes if role in INTERACTIVE}
    for caption in ("Aufzeichnen", "Abspielen..."):
        if caption not in names:
            problems.append(f"debug: no control named {caption!r} (its caption)")
    return problems


def check_editor(nodes):
    """The looping arrows are check boxes (a role with an on/off state)."""
    problems = []
    for direction in ("up", "down", "left", "right"):
        name = f"loop, while stick {direction}"
        found = [(role, n) for _, role, nm, n in nodes if nm == name]
        if not found:
            problems.append(f"editor: no looping arrow {name!r}")
        elif found[0][0] not in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON):
            problems.append(f"editor: the looping arrow {name!r} is a {found[0][1].getRoleName()}, "
                            "not a check box")
    return problems


def check_main(app, nodes):
    """The window is a frame; the terminal offers its text; the progress bar has a name;
    the port lamp is a control with an action."""
    problems = []
    top = app.getChildAtIndex(0)
    if top is None or top.getRole() != pyatspi.ROLE_FRAME:
        problems.append(f"main: the window is a {top.getRoleName() if top else 'nothing'}, not a frame")
    bars = [name for _, role, name, _ in nodes if role == pyatspi.ROLE_PROGRESS_BAR]
    if not bars or not all(bars):
        problems.append("main: the progress bar has no name")
    terminals = [n for _, role, _, n in nodes if role == pyatspi.ROLE_TERMINAL]
    if not terminals or "---==" not in (value_of(terminals[0]) or ""):
        problems.append("main: the terminal offers no text to the bus")
    lamps = [n for _, _, name, n in nodes if name == "Schnittstelle öffnen/trennen"]
    if not lamps:
        problems.append("main: no port lamp on the bus")
    else:
        try:
            if lamps[0].queryAction().nActions == 0:
                problems.append("main: the port lamp has no action")
        except NotImplementedError:
            problems.append("main: the port lamp has no action")
    return problems


def events_for(seconds, kinds):
    """(type, role of the source, its name, any_data) of every event of kinds raised on
    the bus within seconds."""
    seen = []

    def heard(event):
        source = event.source
        seen.append((str(event.type), source.getRole() if source else None,
                     (source.name or "") if source else "", event.any_data))

    for kind in kinds:
        pyatspi.Registry.registerEventListener(heard, kind)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    for kind in kinds:
        pyatspi.Registry.deregisterEventListener(heard, kind)
    return seen


def check_live(helper, window):
    """What changes on the screen is heard: new terminal lines (whole lines, not
    characters), the progress bar's value, a changed display line."""
    process, _ = show(helper, window, live=True)
    problems = []
    try:
        if application(process.pid) is None:
            return [f"{window}: the program did not appear on the accessibility bus"]
        seen = events_for(3.0, ["object:text-changed", "object:property-change:accessible-value",
                                "object:value-changed"])
        inserted = [e for e in seen if e[0].startswith("object:text-changed:insert")]
        if window == "main":
            lines = [e for e in inserted if e[1] == pyatspi.ROLE_TERMINAL]
            if not any("Zeile" in str(e[3]) for e in lines):
                problems.append("main: the terminal's new lines are not announced")
            partial = [e[3] for e in lines if not str(e[3]).endswith("\n")]
            if partial:
                problems.append(f"main: the terminal announced parts of lines: {partial[:3]!r}")
            if not [e for e in seen if e[1] == pyatspi.ROLE_PROGRESS_BAR and "text-changed" not in e[0]]:
                problems.append("main: the progress bar's value changes are not heard")
        elif window == "debug":
            if not [e for e in seen if e[0].startswith("object:text-changed") and "Menü" in str(e[3])]:
                problems.append("debug: a changed display line is not heard")
    finally:
        process.kill()
        process.wait()
    return problems


def check_screen(helper, window):
    """At scale 2 the window lies on the screen (in its logical pixels)."""
    process, (x, y, w, h) = show(helper, window, scale=2)
    process.kill()
    process.wait()
    width, height = SCREEN[0] // 2, SCREEN[1] // 2
    if x < 0 or y < 0 or x + w > width or y + h > height:
        return [f"{window}: at scale 2 at {x},{y} {w}x{h}, off the {width}x{height} screen"]
    return []


def main():
    helper = sys.argv[1]
    bus = start_bus()
    time.sleep(0.5)
    problems = []
    try:
        for window in WINDOWS:
            found, _ = check_window(helper, window)
            problems += found + check_screen(helper, window)
            if window in ("main", "debug"):
                problems += check_live(helper, window)
    finally:
        bus.terminate()
    for p in problems:
        print(p)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
