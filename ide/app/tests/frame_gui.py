#!/usr/bin/env python3
"""The main window's own behaviour in the real Obrenta program, under a
window manager, driven from outside with X events.

- Window placement: a window the user moved comes back to the same place at
  each of 20 restarts, and no exit saves a place the window was not put at.
  Maximised by the user (a double click on its title bar), it is kept
  maximised over the same place, and the next start shows it maximised.
  A window that starts maximised comes back to its saved place and size when
  the user restores it, and the next start keeps that.
- Full Screen: the command (from the View menu or from a key given to it)
  shows a floating bar; its button ends full-screen mode, and so does the
  command's key pressed in full-screen mode.
- F1: the first press of a run, with the caret in a library function's name,
  opens that function's page, in a help window over the main window, whole
  on the screen.
- A settings file that could not be read whole, and a file of the command
  line that does not exist, are told of in a box centred over the main window.
- Opening documents and the help window prints no warning of GTK.

Run it on its own X display (cmake/virtual_display.sh); it needs openbox, xdotool, xprop
and xwininfo. Arguments: the Obrenta program and the toolkit folder.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_robustness import Failure, Session, geometry, run, run_gui_test, wait_for  # noqa: E402

RESTARTS = 20
MAXIMIZED_START = "200,150,1024,720,1"  # as the settings keep the placement
USER_PLACE = (150, 120)
FULL_SCREEN_COMMAND = 32908
FULL_SCREEN_KEY = ("Ctrl+F12", "ctrl+F12")  # as the settings keep it, as xdotool sends it
FULL_SCREEN_BAR = "Full Screen"
# Every word of the file is the name of a library function.
HELP_SOURCE = ("memcpy " * 20 + "\n") * 40
HELP_PAGE_TITLE = "Help: C library"
SCREEN = (0, 0, 1280, 1024)
CENTRE_SLACK = 16  # pixels between the centres of a box and the window it is centred over
# Seconds to wait for the program: a bound that only a hang reaches, as the
# sanitizer build on a loaded machine is slow.
PATIENCE = 180  # as the test's command line gives the X server


class FrameSession(Session):
    def settings_path(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Brevane srl", "Obrenta.conf")

    def saved_placement(self):
        with open(self.settings_path(), errors="replace") as f:
            found = re.search(r"^WindowPlacement=(.*)$", f.read(), re.M)
        return found.group(1) if found else None

    def add_workspace_settings(self, lines):
        """Adds lines to the workspace section of the settings file."""
        with open(self.settings_path(), errors="replace") as f:
            text = f.read()
        block = "".join(line + "\n" for line in lines)
        if re.search(r"^\[Settings\]$", text, re.M):
            text = re.sub(r"^\[Settings\]\n", lambda m: m.group(0) + block, text, count=1, flags=re.M)
        else:
            text += "[Settings]\n" + block
        with open(self.settings_path(), "w") as f:
            f.write(text)

    def set_saved_placement(self, placement):
        with open(self.settings_path(), errors="replace") as f:
            text = f.read()
        with open(self.settings_path(), "w") as f:
            f.write(re.sub(r"^WindowPlacement=.*$", "WindowPlacement=" + placement, text, flags=re.M))

    def geometry(self, window=None):
        return geometry(window or self.window)

    def outer_geometry(self):
        """The frame's place and size with the manager's border, as the
        settings keep them."""
        inner = self.geometry()
        extents = run("xprop", "-id", str(self.window), "_NET_FRAME_EXTENTS", check=False).stdout
        found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", extents)
        if not inner or not found:
            return None
        left, right, top, bottom = (int(n) for n in found.groups())
        x, y, width, height = inner
        return x - left, y - top, width + left + right, height + top + bottom

    def is_maximized(self):
        state = run("xprop", "-id", str(self.window), "_NET_WM_STATE", check=False).stdout
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state

    def is_full_screen(self):
        state = run("xprop", "-id", str(self.window), "_NET_WM_STATE", check=False).stdout
        return "_NET_WM_STATE_FULLSCREEN" in state

    def windows_named(self, name):
        found = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                    "^%s$" % name, check=False).stdout.split()
        return [int(w) for w in found]

    def visible_window(self, name):
        found = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                    "^%s$" % name, check=False).stdout.split()
        return int(found[0]) if found else None


def check_placement_survives_restarts(session):
    """The user's place comes back at every start, and every exit keeps it."""
    session.launch()
    session.move_frame(*USER_PLACE)
    placed = wait_for("the moved window's place", session.geometry, PATIENCE)
    session.close()
    saved = session.saved_placement()
    if not saved:
        raise Failure("no window placement was saved")
    for start in range(1, RESTARTS + 1):
        session.launch()
        seen = []

        def in_place():
            seen[:] = [session.geometry()]
            return seen[0] == placed

        try:
            wait_for("the window at its saved place", in_place, PATIENCE)
        except Failure:
            raise Failure("start %d of %d: the window stands at %s, not at %s" % (start, RESTARTS, seen[0], placed))
        session.close()
        if session.saved_placement() != saved:
            raise Failure("start %d of %d: the exit saved %s over %s" %
                          (start, RESTARTS, session.saved_placement(), saved))
    print("window placement restored in %d of %d restarts" % (RESTARTS, RESTARTS))
    return placed


def check_maximized_window_is_kept(session, placed):
    """Maximised after a restored start at its place, the window is saved
    maximised over that place."""
    saved = session.saved_placement()
    normal = saved.rsplit(",", 1)[0]
    session.launch()
    # Shown first where the manager puts it, it moves to its place.
    wait_for("the window at its place", lambda: session.geometry() == placed, PATIENCE)
    x, y = placed[0] + 200, placed[1] - 8  # on the title bar the manager draws above the window
    session.sent("double click the title bar")
    run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
    try:
        wait_for("the window maximised", session.is_maximized, 20)
    except Failure:
        raise Failure("a double click at %d,%d on the title bar of the window at %s did not maximise it" %
                      (x, y, placed))
    session.close()
    if session.saved_placement() != normal + ",1":
        raise Failure("the maximised window saved %s, not %s" % (session.saved_placement(), normal + ",1"))
    session.launch()
    wait_for("the window maximised again at the next start", session.is_maximized, 30)
    # Back to its normal state for the steps after this one.
    session.sent("double click the title bar")
    run("xdotool", "mousemove", str(x), "8", "click", "--repeat", "2", "--delay", "80", "1")
    wait_for("the window back in its normal state", lambda: not session.is_maximized(), 20)
    session.close()
    print("the maximised window was kept")


def check_maximized_start_comes_back_to_its_place(session):
    """Started maximised, the window restored by a double click on its title
    comes back to its saved place and size, which the exit keeps."""
    session.set_saved_placement(MAXIMIZED_START)
    normal = tuple(int(n) for n in MAXIMIZED_START.split(",")[:4])
    session.launch()
    wait_for("the window maximised at its start", session.is_maximized, PATIENCE)
    session.sent("double click the title bar")
    run("xdotool", "mousemove", str(SCREEN[2] // 2), "8", "click", "--repeat", "2", "--delay", "80", "1")
    seen = []

    def restored():
        seen[:] = [session.outer_geometry()]
        return not session.is_maximized() and seen[0] == normal

    try:
        wait_for("the window back at its place", restored, PATIENCE)
    except Failure:
        raise Failure("restored, the window that started maximised stands at %s, not at %s" % (seen[0], normal))
    session.close()
    kept = MAXIMIZED_START[:-1] + "0"
    if session.saved_placement() != kept:
        raise Failure("the restored window saved %s, not %s" % (session.saved_placement(), kept))
    session.launch()
    try:
        wait_for("the window at its place at the next start", restored, PATIENCE)
    except Failure:
        raise Failure("the next start shows the window at %s, not at %s" % (seen[0], normal))
    session.close()
    print("the window that started maximised came back to its place and size")


def check_full_screen_has_a_way_back(session):
    # A customisation that gives the command a key (the built-in toolbars as they come).
    session.add_workspace_settings(["ToolbarCount=0", "KeyCommandCount=1", "KeyCommand1Id=%d" % FULL_SCREEN_COMMAND,
                                    "KeyCommand1Count=1", "KeyCommand1Key1=" + FULL_SCREEN_KEY[0]])
    session.start()
    normal = session.geometry()

    def enter(how, *keys):
        session.keys(*keys)
        wait_for("full-screen mode from " + how, session.is_full_screen, PATIENCE)
        return wait_for("the Full Screen bar", lambda: session.visible_window(FULL_SCREEN_BAR), PATIENCE)

    def left(how):
        wait_for("the end of full-screen mode by " + how, lambda: not session.is_full_screen(), PATIENCE)
        wait_for("the Full Screen bar to go", lambda: session.visible_window(FULL_SCREEN_BAR) is None, PATIENCE)
        wait_for("the window's own size again", lambda: session.geometry() == normal, PATIENCE)

    # From the View menu, back by the bar's button.
    bar = enter("the View menu", "alt+v", "u")
    x, y, width, height = wait_for("the bar's place", lambda: session.geometry(bar), PATIENCE)
    session.sent("click the Full Screen bar")
    run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
    left("the bar's button")
    # By the command's key, back by the same key pressed in full-screen mode.
    enter("its key", FULL_SCREEN_KEY[1])
    session.keys(FULL_SCREEN_KEY[1])
    left("the command's key")
    session.close()
    print("Full Screen ends by its bar's button and by its key")


def check_first_f1_opens_the_keywords_page(session):
    session.start(session.write("help.c", HELP_SOURCE))
    # The editor takes the focus a moment after the frame's activation; a
    # key sent at once may come before that. A click gives it at once.
    session.click_editor()
    session.keys("ctrl+Home", "F1")
    try:
        wait_for("the help page of memcpy", lambda: session.visible_window(HELP_PAGE_TITLE), PATIENCE)
    except Failure:
        shown = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(session.process.pid), "--name", "^Help",
                    check=False).stdout.split()
        names = [run("xdotool", "getwindowname", w, check=False).stdout.strip() for w in shown]
        raise Failure("the first F1 showed %s" % (names or "no help window"))
    # Left to the window manager, it stood partly below the screen.
    help_window, frame = session.geometry(session.visible_window(HELP_PAGE_TITLE)), session.geometry()
    if not help_window or not inside(help_window, SCREEN) or not inside(help_window, frame):
        raise Failure("the help window %s is not whole on the screen %s over the main window %s" %
                      (help_window, SCREEN, frame))
    session.stop()
    print("the first F1 opened the page of the word at the caret, on the screen")


def inside(inner, outer):
    x, y, width, height = inner
    left, top, outer_width, outer_height = outer
    return left <= x and top <= y and x + width <= left + outer_width and y + height <= top + outer_height


def check_box_centred_over_the_window(session, what):
    """Waits for the program's box that tells of something at its start, and
    for it to stand centred over the main window; closes it."""
    windows = wait_for("the box about " + what,
                       lambda: len(session.windows_named("Pelmora IDE")) >= 2 and session.windows_named("Pelmora IDE"),
                       PATIENCE)

    def area(window):
        x, y, width, height = session.geometry(window) or (0, 0, 0, 0)
        return width * height

    box, session.window = sorted(windows[:2], key=area)
    seen = []

    def centred():
        seen[:] = [session.geometry(), session.geometry(box)]
        if None in seen:
            return False
        (fx, fy, fw, fh), (bx, by, bw, bh) = seen
        # The manager's borders differ a little between the two windows.
        return (abs((fx + fw // 2) - (bx + bw // 2)) <= CENTRE_SLACK and
                abs((fy + fh // 2) - (by + bh // 2)) <= CENTRE_SLACK)

    try:
        wait_for("the box about %s centred over the main window" % what, centred, PATIENCE)
    except Failure:
        raise Failure("the box about %s stands at %s, not centred over the main window at %s" %
                      (what, seen[1], seen[0]))
    session.activate(box)
    session.keys("Return")
    wait_for("the box about %s to close" % what, lambda: len(session.windows_named("Pelmora IDE")) < 2, PATIENCE)


def check_settings_problem_is_told_over_the_window(session):
    """A settings file with a NUL byte: the box that tells of it stands over the window."""
    with open(session.settings_path(), "ab") as f:
        f.write(b"[Damaged]\nValue=a\x00b\n")
    session.launch()
    check_box_centred_over_the_window(session, "the settings file")
    session.stop()
    print("the settings problem was told over the main window")


def check_missing_file_is_told_over_the_window(session):
    session.launch("gone.c")
    check_box_centred_over_the_window(session, "the missing file")
    session.close()
    print("the missing file of the command line was told over the main window")


def frame_steps(session, work):
    session.check_welcome_above_frame()  # the first start, with its Welcome dialog
    check_maximized_window_is_kept(session, check_placement_survives_restarts(session))
    check_maximized_start_comes_back_to_its_place(session)
    check_full_screen_has_a_way_back(session)
    check_first_f1_opens_the_keywords_page(session)
    check_missing_file_is_told_over_the_window(session)
    check_settings_problem_is_told_over_the_window(session)
    session.check_log()
    return "the frame kept its place, left Full Screen and answered the first F1"


def main():
    return run_gui_test("frame_gui.py", FrameSession, frame_steps,
                        tools=("openbox", "xdotool", "xprop", "xwininfo"))


if __name__ == "__main__":
    sys.exit(main())
