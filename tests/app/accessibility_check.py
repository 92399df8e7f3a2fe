#!/usr/bin/python3
"""Drives each of the program's four windows through the accessibility bus, as a screen
reader sees them, and lists the interactive controls that have no name (or are named
by their own value). Run inside an X server and a session bus:

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
        accessibility_check.py SHOW_WINDOW

SHOW_WINDOW is the helper that shows one window. An unnamed control in any window fails
the check. Each window is also shown at QT_SCALE_FACTOR=2 and must lie on the 1280x1024
screen.
"""
import os
import subprocess
import sys
import time

import pyatspi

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


def show(helper, window, scale=None):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", ASAN_OPTIONS="detect_leaks=0")
    env.pop("QT_SCALE_FACTOR", None)
    if scale:
        env["QT_SCALE_FACTOR"] = str(scale)
    process = subprocess.Popen([helper, window], env=env, stdout=subprocess.PIPE, text=True)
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
            if role not in INTERACTIVE:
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
        if window == "main":
            problems += check_main(nodes)
    finally:
        process.kill()
        process.wait()
    return problems, notes


def check_main(nodes):
    """The terminal offers its text; the port lamp is a control with an action."""
    problems = []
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
    finally:
        bus.terminate()
    for p in problems:
        print(p)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
