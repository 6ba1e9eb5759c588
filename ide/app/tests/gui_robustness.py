#!/usr/bin/env python3
"""Drives the real Obrenta program from outside with X events.

Under a window manager, a first plain start must show the Welcome dialog
active and above the main window. A second start opens a project and two of
its files, then for a
while sends random keys, caret moves, Enter, Undo and Redo, searches, saves,
document switches, pane focus changes (with Copy, Paste, Clear and Select All
in the panes) and one build. The program must stay alive and log no drawing
errors, a paste in the Terminal or the Output pane must never reach the
editor, and at the end each document, saved once more, must hold on disk
exactly what its editor holds. A last plain start reopens both documents;
typing at the top of one of them and saving it must work too.

Run it on its own X display (cmake/virtual_display.sh); it needs openbox, xdotool,
xclip, xprop and xwininfo. Arguments: the Obrenta program and the toolkit folder.
"""

import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SEED = 1013
RANDOM_PHASE_SECONDS = 25
FRAME_WIDTH, FRAME_HEIGHT = 1200, 880
# Text that random typing cannot produce: whoever pastes it into a document
# pasted the clipboard into the wrong window.
PASTE_MARKER = "QZQZ-pasted-into-the-wrong-window-QZQZ"
# Messages GTK prints when a window forces a redraw inside another one's paint,
# when a window that is not top level is asked to flash or is taken for a top
# level one (each document's tab as it is made), or when a list gets scroll
# bars with no room for them (the help window's as it opens).
BAD_LOG_LINES = ("already has a drawing context", "gdk_window_end_draw_frame", "set_urgency_hint",
                 "invalid cast from 'wxPizza'", "in GtkScrollbar")

SOURCES = {
    "main.c": '#include "util.h"\n\nint main(void)\n{\n    return add(1, 2);\n}\n',
    "util.c": "int add(int a, int b)\n{\n    return a + b;\n}\n",
    "util.h": "int add(int a, int b);\n",
}
PROJECT = ("[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\nFile1=util.c\r\n"
           "[Header Files]\r\nFile0=util.h\r\n")
# Rows of the Project Explorer's tree below its root, from Home.
TREE_ROWS = {"main.c": 2, "util.c": 3}

TYPED = "abcdefghijklmnopqrstuvwxyz0123456789 ;,.=+-*/{}()[]<>#_"
MOVES = ["ctrl+Home", "ctrl+End", "Home", "End", "Up", "Down", "Left", "Right", "Prior", "Next",
         "shift+Right", "shift+Down", "ctrl+Right", "ctrl+Left"]


class Failure(Exception):
    pass


def run(*args, check=True, timeout=30, **kwargs):
    return subprocess.run(list(args), check=check, timeout=timeout, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, **kwargs)


def wait_for(what, result_of, seconds):
    """The first result other than None or False within the time."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = result_of()
        if result is not None and result is not False:
            return result
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


def xwininfo_fields(window, *names):
    """Numbers that xwininfo reports of a window; None while it has none."""
    out = run("xwininfo", "-id", str(window), check=False).stdout
    found = [re.search(r"%s:\s+(-?\d+)" % name, out) for name in names]
    return tuple(int(f.group(1)) for f in found) if all(found) else None


def geometry(window):
    """A window's place and size on the screen, as the X server has them."""
    return xwininfo_fields(window, "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")


def active_window():
    return run("xdotool", "getactivewindow", check=False).stdout.strip()


class Session:
    def __init__(self, program, toolkit, work):
        self.work = work
        self.project = os.path.join(work, "project")
        os.makedirs(self.project)
        for name, text in SOURCES.items():
            with open(os.path.join(self.project, name), "w") as f:
                f.write(text)
        with open(os.path.join(self.project, "demo.kprj"), "w", newline="") as f:
            f.write(PROJECT)
        home = os.path.join(work, "home")
        tmp = os.path.join(work, "tmp")
        # A new account: the IDE makes its settings folder itself.
        for folder in (home, tmp):
            os.makedirs(folder)
        self.env = dict(os.environ, HOME=home, TMPDIR=tmp, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        PELMORA_TOOLKIT=toolkit, NO_AT_BRIDGE="1")
        self.env.pop("SESSION_MANAGER", None)
        self.program = program
        self.log_path = os.path.join(work, "obrenta.log")
        self.log = None
        self.process = None
        self.window = None
        self.rng = random.Random(SEED)
        self.current = None
        self.recent_input = []  # the last inputs sent, for the failure report

    # --- the program ---------------------------------------------------------------

    def launch(self, *arguments):
        """Starts the program and waits for its main window."""
        self.log = open(self.log_path, "a")
        self.process = subprocess.Popen([self.program, *arguments], env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=self.work)
        # The caption carries the active document's name after the program's title.
        self.window = wait_for("the main window", lambda: self.window_named("Pelmora IDE( - .*)?"), 60)

    def window_named(self, name):
        self.check_alive()
        found = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                    "^%s$" % name, check=False).stdout.split()
        return int(found[0]) if found else None

    def wait_until_placed(self):
        """Waits until the frame stands still: the program puts it back at its
        saved place once the window manager has shown it."""
        seen = []

        def still():
            out = run("xwininfo", "-id", str(self.window), check=False).stdout
            seen.append(re.findall(r"Absolute upper-left [XY]:\s+(-?\d+)", out))
            return len(seen) >= 4 and seen[-1] == seen[-2] == seen[-3] == seen[-4] and seen[-1]

        wait_for("the main window to stand still", still, 30)

    def start(self, *arguments):
        """Starts the program with the frame in a known place and size."""
        self.launch(*arguments)
        self.move_frame(0, 0)
        self.resize_frame(FRAME_WIDTH, FRAME_HEIGHT)
        self.activate(self.window)

    # The window manager's answers are awaited by what they change: xdotool's
    # --sync waits for an event that a loaded machine may bring late, or
    # never when nothing moves.
    def move_frame(self, x, y):
        """Moves the frame's outer corner (with the window manager's border) to
        x, y. Until the program has seen its first activation it takes a move
        for the manager's own placement and goes back to its place: the move
        is asked for again until the window has stayed there a while."""
        asked, arrived = [0.0], [None]

        def stayed():
            now = time.monotonic()
            fields = xwininfo_fields(self.window, "Absolute upper-left X", "Absolute upper-left Y",
                                     "Relative upper-left X", "Relative upper-left Y")
            if fields is not None and (fields[0] - fields[2], fields[1] - fields[3]) == (x, y):
                arrived[0] = arrived[0] or now
                return now - arrived[0] >= 2
            arrived[0] = None
            if now - asked[0] > 5:
                run("xdotool", "windowmove", str(self.window), str(x), str(y), timeout=30)
                asked[0] = now
            return False

        wait_for("the main window at %d,%d" % (x, y), stayed, 120)

    def resize_frame(self, width, height):
        run("xdotool", "windowsize", str(self.window), str(width), str(height), timeout=30)
        wait_for("the main window at %dx%d" % (width, height),
                 lambda: (geometry(self.window) or ())[2:] == (width, height), 120)

    def activate(self, window):
        run("xdotool", "windowactivate", str(window), check=False, timeout=30)
        wait_for("window %d to be active" % window, lambda: active_window() == str(window), 120)

    def check_welcome_above_frame(self):
        """The first plain start shows the Welcome dialog, active and above the frame."""
        self.launch()
        welcome = wait_for("the Welcome dialog", lambda: self.window_named("Welcome!"), 60)

        seen = []

        def on_top():
            active = active_window()
            stacking = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False).stdout
            order = [int(w.strip(" ,\n"), 16) for w in stacking.split("#")[-1].split(",") if w.strip()]
            seen[:] = ["active %s, stacking %s, Welcome %d, frame %d" % (active, order, welcome, self.window)]
            return (active == str(welcome) and welcome in order and self.window in order and
                    order.index(welcome) > order.index(self.window))

        try:
            wait_for("the Welcome dialog active above the main window", on_top, 20)
        except Failure as failure:
            raise Failure("%s (%s)" % (failure, seen[0]))
        self.keys("Escape")
        self.close()

    def check_alive(self):
        if self.process.poll() is not None:
            code = self.process.returncode
            how = "signal %d" % -code if code < 0 else "exit code %d" % code
            raise Failure("Obrenta ended with %s\n%s" % (how, self.log_tail()))

    def log_tail(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            lines = f.readlines()[-30:]
        return "".join(lines) + "\nlast inputs: " + " | ".join(self.recent_input[-15:])

    def sent(self, what):
        self.recent_input.append(what)
        del self.recent_input[:-50]

    def check_log(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            text = f.read()
        for bad in BAD_LOG_LINES:
            if bad in text:
                raise Failure("Obrenta logged '%s'\n%s" % (bad, self.log_tail()))

    def settle(self, seconds=0.15):
        time.sleep(seconds)
        self.check_alive()

    # --- input ---------------------------------------------------------------------

    def keys(self, *names):
        self.sent(" ".join(names))
        run("xdotool", "key", "--clearmodifiers", "--delay", "15", *names)
        self.settle(0.05)

    def type(self, text):
        self.sent(repr(text))
        run("xdotool", "type", "--clearmodifiers", "--delay", "15", "--", text)
        self.settle(0.05)

    def click(self, x, y):
        self.sent("click %d,%d" % (x, y))
        run("xdotool", "mousemove", "--window", str(self.window), str(x), str(y), "click", "1")
        self.settle()

    # Places in the frame's default layout: the Project Explorer on the left,
    # the Output and Terminal panes along the bottom, documents in between.
    def click_editor(self):
        self.click(FRAME_WIDTH * 3 // 5, FRAME_HEIGHT * 2 // 5)

    def click_explorer(self):
        self.click(100, FRAME_HEIGHT * 3 // 5)

    def click_output(self):
        self.click(FRAME_WIDTH // 4, FRAME_HEIGHT - 90)

    def click_terminal(self):
        self.click(FRAME_WIDTH * 4 // 5, FRAME_HEIGHT - 70)

    def set_clipboard(self, text, selection="clipboard"):
        subprocess.run(["xclip", "-selection", selection, "-i"], input=text, text=True, check=True, timeout=10)

    def clipboard(self, selection="clipboard"):
        return run("xclip", "-selection", selection, "-o", check=False, timeout=10).stdout

    def copied(self, keys, what, seconds=60):
        """The text the keys (or the input that the function sends) put on
        the clipboard. The clipboard changes hands only once the program has
        handled the input before it, so it is read until the program is its
        owner."""
        unset = "clipboard not set by Obrenta"
        self.set_clipboard(unset)
        if callable(keys):
            keys()
        else:
            self.keys(*keys)

        def copied_text():
            text = self.clipboard()
            return None if text == unset else text

        return wait_for(what + " on the clipboard", copied_text, seconds)

    def write(self, name, data):
        """Writes the bytes or text to a file of the test's folder; its path."""
        path = os.path.join(self.work, name)
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
        return path

    def open_from_explorer(self, name):
        """Opens (or activates) a project file with the keyboard in the Explorer."""
        self.click_explorer()
        self.keys("Home", *(["Down"] * TREE_ROWS[name]), "Return")
        self.current = name
        self.settle(0.5)
        self.click_editor()

    # --- the random phase ----------------------------------------------------------

    def random_text(self):
        return "".join(self.rng.choice(TYPED) for _ in range(self.rng.randint(1, 8)))

    def visit_pane(self):
        """Focus in a pane, its clipboard commands, then back to the editor."""
        pane = self.rng.choice(["output", "terminal", "explorer"])
        self.set_clipboard(PASTE_MARKER)
        if pane == "output":
            self.click_output()
            self.keys(self.rng.choice(["ctrl+v", "ctrl+a", "ctrl+c", "Down", "ctrl+v"]))
        elif pane == "terminal":
            self.click_terminal()
            self.keys("ctrl+v")
            self.type(self.random_text())
            self.keys(self.rng.choice(["ctrl+a", "ctrl+c", "Return"]))
        else:
            self.click_explorer()
            self.keys(self.rng.choice(["Down", "Up", "Home"]), "ctrl+v")
        self.click_editor()

    def random_action(self):
        choice = self.rng.random()
        if choice < 0.35:
            self.type(self.random_text())
        elif choice < 0.45:
            self.keys("Return")
        elif choice < 0.60:
            self.keys(*[self.rng.choice(MOVES) for _ in range(self.rng.randint(1, 3))])
        elif choice < 0.70:
            self.keys(self.rng.choice(["ctrl+z", "ctrl+z", "ctrl+y"]))
        elif choice < 0.76:
            self.keys(self.rng.choice(["F3", "shift+F3", "ctrl+F3"]))  # searches, some of them failing
        elif choice < 0.81:
            self.keys("ctrl+s")
        elif choice < 0.87:
            self.open_from_explorer(self.rng.choice(list(TREE_ROWS)))
        else:
            self.visit_pane()

    def random_phase(self):
        self.open_from_explorer("main.c")
        self.open_from_explorer("util.c")
        # The crash that this test was written for: typing at the top of a file.
        self.keys("ctrl+Home")
        self.type("x")
        self.keys("ctrl+z")
        start = time.monotonic()
        built = False
        actions = 0
        while time.monotonic() - start < RANDOM_PHASE_SECONDS:
            if not built and time.monotonic() - start > RANDOM_PHASE_SECONDS / 2:
                self.keys("F7")
                built = True
            self.random_action()
            actions += 1
            self.check_log()
        if not built:
            self.keys("F7")
        print("%d random actions in %.1f s" % (actions, time.monotonic() - start))

    # --- the end -------------------------------------------------------------------

    def editor_text(self, seconds=60):
        """What the active editor holds, through Select All and Copy."""
        # A loaded machine may lose a key: the copy is asked for again
        # until the time is up.
        end = time.monotonic() + seconds
        while True:
            self.click_editor()
            try:
                text = self.copied(["ctrl+a", "ctrl+c"], "the editor's text",
                                   min(15, max(end - time.monotonic(), 0.1)))
                break
            except Failure:
                if time.monotonic() >= end:
                    raise
        self.keys("ctrl+Home")
        return text

    def check_saved_documents(self):
        changed = 0
        for name in TREE_ROWS:
            self.open_from_explorer(name)
            self.keys("ctrl+s")
            self.settle(0.5)
            held = self.editor_text()
            on_disk = self.disk_text(name)
            if held != on_disk:
                raise Failure("%s on disk differs from its editor:\n--- disk\n%s\n--- editor\n%s" %
                              (name, on_disk, held))
            if PASTE_MARKER in on_disk:
                raise Failure("a paste meant for a pane went into " + name)
            changed += on_disk != SOURCES[name]
        if changed == 0:
            raise Failure("no document changed: the keys did not reach the editors")

    def check_reopened_documents(self):
        """A plain start reopens the documents of the last run; typing at the
        top of the active one and saving it changes that file alone."""
        before = {name: self.disk_text(name) for name in TREE_ROWS}
        self.start()
        self.click_editor()
        self.keys("ctrl+Home")
        self.type("y")
        self.keys("ctrl+s")
        self.close()
        after = {name: self.disk_text(name) for name in TREE_ROWS}
        changed = [name for name in TREE_ROWS if after[name] != before[name]]
        if len(changed) != 1 or after[changed[0]] != "y" + before[changed[0]]:
            raise Failure("typing into a reopened document saved %s" % after)

    def disk_text(self, name):
        with open(os.path.join(self.project, name), newline="") as f:
            return f.read()

    def check_built(self):
        """The build ran: it leaves its response file in the project folder."""
        wait_for("the build's response file", lambda: os.path.exists(os.path.join(self.project, "demo.rsp")), 60)

    def windows(self):
        """The program's windows that show."""
        found = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name", ".*",
                    check=False).stdout.split()
        return set(int(w) for w in found)

    def exit(self):
        """Closes the main window as the user would (alt+F4), and goes on at once."""
        self.activate(self.window)
        self.sent("alt+F4")
        run("xdotool", "key", "--clearmodifiers", "alt+F4")

    def close(self):
        """Closes the program as the user would; nothing is left to save."""
        self.exit()
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("Obrenta did not end after its window was closed (a question left open?)\n" +
                          self.log_tail())
        if self.process.returncode != 0:
            raise Failure("Obrenta ended with %d\n%s" % (self.process.returncode, self.log_tail()))

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def map_keys(*keysyms):
    """Gives each keysym a keycode of its own on this display for the whole
    test. xdotool maps a character beyond the keyboard's map to a spare
    keycode only while it sends the key, and a program that reads the key
    after the map went back takes it as nothing."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_int)]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XFree.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the X display to map keys")
    try:
        low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
        count = high.value - low.value + 1
        table = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
        spare = [low.value + i for i in range(count)
                 if not any(table[i * per.value + j] for j in range(per.value))]
        x11.XFree(table)
        if len(spare) < len(keysyms):
            raise Failure("no spare keycode for " + " ".join(keysyms))
        for keycode, name in zip(spare[::-1], keysyms):
            sym = (ctypes.c_ulong * 1)(x11.XStringToKeysym(name.encode()))
            x11.XChangeKeyboardMapping(display, keycode, 1, sym, 1)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


def start_window_manager(work):
    """Openbox, with its own home in the test's folder."""
    home = os.path.join(work, "wm-home")
    os.makedirs(home)
    # A double click on a title bar is two clicks that a loaded machine may
    # send far apart: the manager's own settings with a long double-click time.
    system = "/etc/xdg/openbox/rc.xml"
    if os.path.exists(system):
        with open(system) as f:
            settings = re.sub(r"<doubleClickTime>\d+</doubleClickTime>", "<doubleClickTime>10000</doubleClickTime>",
                              f.read())
        os.makedirs(os.path.join(home, ".config", "openbox"))
        with open(os.path.join(home, ".config", "openbox", "rc.xml"), "w") as f:
            f.write(settings)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    env.pop("SESSION_MANAGER", None)
    log = open(os.path.join(work, "openbox.log"), "w")
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=subprocess.STDOUT)

    def managed():
        if wm.poll() is not None:
            raise Failure("openbox ended with %d" % wm.returncode)
        root = run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout
        return "window id" in root

    try:
        wait_for("the window manager", managed, 60)
    except Failure:
        wm.kill()
        wm.wait()
        with open(os.path.join(work, "openbox.log"), errors="replace") as f:
            raise Failure("openbox did not start:\n" + f.read())
    return wm


def run_gui_test(script, session_class, steps, tools=("openbox", "xdotool", "xclip", "xprop", "xwininfo")):
    """Runs steps(session, work) on the real program under a window manager
    of its own, in a private work folder; steps returns what it showed. The
    exit status: 0 passed, 1 failed, 2 could not run."""
    if len(sys.argv) != 3:
        print("usage: %s OBRENTA TOOLKIT_FOLDER" % script, file=sys.stderr)
        return 2
    for tool in tools:
        if not shutil.which(tool):
            print("missing " + tool, file=sys.stderr)
            return 2
    work = tempfile.mkdtemp(prefix="obrenta-gui-")
    wm = None
    session = session_class(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), work)
    try:
        wm = start_window_manager(work)
        print(steps(session, work))
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        session.stop()
        if wm:
            wm.send_signal(signal.SIGTERM)
            wm.wait()
        shutil.rmtree(work, ignore_errors=True)


def robustness_steps(session, work):
    session.check_welcome_above_frame()
    session.start(os.path.join(session.project, "demo.kprj"))
    session.random_phase()
    session.check_saved_documents()
    session.check_built()
    session.check_log()
    session.close()
    session.check_reopened_documents()
    session.check_log()
    return "Obrenta stayed alive and saved what its editors held"


def main():
    return run_gui_test("gui_robustness.py", Session, robustness_steps)


if __name__ == "__main__":
    sys.exit(main())
