#!/usr/bin/env python3
"""Commands of the real Obrenta program that a new user tries first, under a
window manager, driven from outside with X events.

- A right click in the Output pane opens its menu (its Copy works), and the
  program goes on, with no failed check of the class library in its log.
- Edit > Find... selects the text found; Edit > Replace... replaces all.
- After Project > New, a second new document is the active one: the caption
  names it and Ctrl+S saves it.
- While a tool prints 32 MB, the window answers: a key typed into the editor
  changes the caption within a bound far below the freeze that adding every
  line at once caused, and the Output pane ends with the tool's last line
  below the notice that earlier lines were dropped.

Run it on its own X display (cmake/virtual_display.sh); it needs openbox, xdotool, xclip,
xprop and xwininfo. Arguments: the Obrenta program and the toolkit folder.
"""

import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_robustness import Failure, Session, active_window, geometry, run, run_gui_test, wait_for  # noqa: E402

FIND_TEXT = "alpha main beta main gamma\n"
FLOOD_BYTES = 32 << 20
FLOOD_LINE = 80  # characters before the line end
FLOOD_TEXT = "flood line %s " + "x" * 59  # a line's text, its number put in
FLOOD_KEY = ("Ctrl+F11", "ctrl+F11")  # as the settings keep it, as xdotool sends it
USER_TOOL_FIRST = 32887
DROPPED_NOTICE = "-- Earlier lines were dropped; the pane keeps the latest output --"
# The longest a typed key may wait for its answer while the tool prints. The
# window is built to answer within a tenth of a second; the bound leaves room
# for a loaded machine and sanitizers, and is far below the freeze of many
# seconds that adding every line at once caused.
ANSWER_BOUND = 3.0
# What the class library's check of a plain menu item logged when the Output
# pane's menu asked it to show a check mark.
CHECK_FAILED = "can't check this item"

FLOOD_TOOL = r'''
import sys
lines, done = int(sys.argv[1]), sys.argv[2]
out = sys.stdout.buffer
chunk = []
for n in range(lines):
    chunk.append(b"flood line %09d " % n + b"x" * 59 + b"\n")
    if len(chunk) == 1000:
        out.write(b"".join(chunk))
        chunk = []
out.write(b"".join(chunk))
out.flush()
open(done, "w").close()
'''


class CommandsSession(Session):
    def settings_path(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Brevane srl", "Obrenta.conf")

    def set_workspace_settings(self, values):
        """Sets keys of the workspace section, replacing what it held for them."""
        with open(self.settings_path(), errors="surrogateescape") as f:
            lines = [line for line in f.read().splitlines() if line.split("=", 1)[0] not in values]
        block = ["%s=%s" % item for item in values.items()]
        if "[Settings]" in lines:
            at = lines.index("[Settings]") + 1
            lines[at:at] = block
        else:
            lines += ["[Settings]"] + block
        with open(self.settings_path(), "w", errors="surrogateescape") as f:
            f.write("\n".join(lines) + "\n")

    def caption(self):
        return run("xdotool", "getwindowname", str(self.window), check=False).stdout.strip()

    def wait_caption(self, expected, seconds=30):
        seen = []

        def shown():
            seen[:] = [self.caption()]
            return seen[0] == expected

        try:
            wait_for("the caption %r" % expected, shown, seconds)
        except Failure:
            raise Failure("the caption is %r, not %r" % (seen[0], expected))

    def read(self, path):
        with open(path, newline="") as f:
            return f.read()

    def wait_file(self, path, expected, what):
        try:
            wait_for(what, lambda: os.path.exists(path) and self.read(path) == expected, 30)
        except Failure:
            raise Failure("%s: the file holds %r, not %r" %
                          (what, self.read(path) if os.path.exists(path) else None, expected))

    def wait_active(self, name):
        """Waits until the window of that name is shown and has the focus."""
        window = wait_for("the window " + name, lambda: self.window_named(name), 20)
        wait_for(name + " to be active", lambda: active_window() == str(window), 20)
        return window

    def check_log_clean(self):
        self.check_log()
        with open(self.log_path, errors="replace") as f:
            if CHECK_FAILED in f.read():
                raise Failure("Obrenta logged a failed check of a menu item\n" + self.log_tail())


def output_point():
    from gui_robustness import FRAME_HEIGHT, FRAME_WIDTH
    return FRAME_WIDTH // 4, FRAME_HEIGHT - 90


def check_output_menu(session):
    """A right click on a selected line of the Output pane opens its menu;
    its first item, Copy, copies the line. The program goes on."""
    x, y = output_point()
    session.click_output()
    session.keys("Home", "shift+End")
    before = session.windows()
    session.sent("right click in the Output pane")
    run("xdotool", "mousemove", "--window", str(session.window), str(x), str(y), "click", "3")
    menu = wait_for("the Output pane's menu", lambda: (session.windows() - before) or None, 20)
    session.check_alive()
    seen = []

    def placed():
        # The menu is mapped before it is moved to its place.
        seen.append(geometry(max(menu)))
        shown = seen[-1]
        return (len(seen) > 1 and shown is not None and shown == seen[-2] and shown[0] >= 0 and
                shown[1] >= 0 and shown)

    left, top, width, _ = wait_for("the menu's place", placed, 60)

    def click_copy():
        session.sent("click Copy in the menu")
        run("xdotool", "mousemove", str(left + width // 2), str(top + 12), "click", "1")

    text = session.copied(click_copy, "the line copied from the menu")
    if not re.fullmatch(FLOOD_TEXT % r"\d+", text.rstrip("\r\n")):
        raise Failure("Copy from the Output pane's menu copied %r" % text[:200])
    session.check_alive()
    session.check_log_clean()
    print("the Output pane's menu opened and its Copy copied %r; the program went on" % text.rstrip())


def check_find_and_replace(session):
    """The dialogs stay open while the editor is checked. A button pressed
    with a key acts a moment after the key and holds the keyboard meanwhile:
    closing the dialog at once could undo the press, and keys meant for the
    editor could reach the dialog. The search's own effect is awaited first:
    the text it selects becomes the primary selection."""
    path = session.write("find.c", FIND_TEXT)
    session.start(path)
    session.click_editor()
    session.keys("ctrl+Home", "ctrl+f")
    session.wait_active("Find")
    session.type("main")
    box = session.copied(["ctrl+a", "ctrl+c"], "the Find box's text")
    if box != "main":
        raise Failure("the Find box holds %r, not 'main'" % box)
    session.keys("End")  # the box's text unselected: a copy there takes nothing
    unset = "primary selection not set by the search"
    session.set_clipboard(unset, "primary")
    session.keys("Return")
    wait_for("the text found as the primary selection", lambda: session.clipboard("primary") == "main", 60)
    session.activate(session.window)
    seen = []

    def selected():
        try:
            seen[:] = [session.copied(["ctrl+c"], "the editor's selection", 2)]
            return seen[0] == "main"
        except Failure:
            seen[:] = [None]
            return False  # nothing selected yet: no copy

    try:
        wait_for("the text found selected in the editor", selected, 60)
    except Failure:
        active = run("xdotool", "getwindowname", active_window(), check=False).stdout.strip()
        try:
            whole = session.copied(["ctrl+a", "ctrl+c"], "the focused window's text", 10)
        except Failure:
            whole = None
        raise Failure("Find left the selection %r; the active window is %r; the focused window holds %r\n%s" %
                      (seen[0], active, whole, session.log_tail()))
    session.type("X")  # typed over the selection
    session.keys("ctrl+s")
    session.wait_file(path, "alpha X beta main gamma\n", "the saved search result")

    session.keys("ctrl+h")
    session.wait_active("Replace")
    session.keys("ctrl+a")
    session.type("main")
    session.keys("Tab")
    session.type("pin")
    session.keys("alt+a")  # "Replace &all"
    session.activate(session.window)
    replaced = "alpha X beta pin gamma\n"

    def saved_replaced():
        session.keys("ctrl+s")
        return session.read(path) == replaced

    try:
        wait_for("the saved replacement", saved_replaced, 60)
    except Failure:
        raise Failure("Replace All left %r, not %r" % (session.read(path), replaced))
    session.check_log_clean()
    session.close()
    print("Find selected the text found and Replace All replaced it")


def check_save_after_new_project(session, work):
    session.start(os.path.join(session.project, "demo.kprj"))
    session.keys("ctrl+n")
    session.wait_caption("Pelmora IDE - unnamed1")
    session.type("first")
    session.wait_caption("Pelmora IDE - unnamed1*")
    session.keys("alt+p", "n")  # Project > New
    session.keys("ctrl+n")
    session.wait_caption("Pelmora IDE - unnamed2")
    session.click_editor()
    session.type("second")
    session.wait_caption("Pelmora IDE - unnamed2*")
    saved = os.path.join(work, "second.c")
    before = session.windows()
    session.keys("ctrl+s")
    dialog = wait_for("the Save As dialog", lambda: (session.windows() - before) or None, 20)
    session.activate(min(dialog))
    session.keys("ctrl+a")
    session.type(saved)
    session.keys("Return")
    session.wait_file(saved, "second", "the saved document")
    session.wait_caption("Pelmora IDE - second.c")
    session.check_log_clean()
    session.stop()
    print("after Project > New the new document was active and Ctrl+S saved it")


class CaptionSpy:
    """Every caption the window gets, with the time it came, from xprop -spy."""

    def __init__(self, window):
        self.seen = []
        self.changed = threading.Condition()
        self.process = subprocess.Popen(["xprop", "-spy", "-id", str(window), "_NET_WM_NAME"],
                                        stdout=subprocess.PIPE, text=True)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        for line in self.process.stdout:
            found = re.search(r'= "(.*)"$', line.strip())
            if found:
                with self.changed:
                    self.seen.append((time.monotonic(), found.group(1)))
                    self.changed.notify_all()

    def wait(self, caption, since, seconds):
        """When the caption became that after since; None when it did not."""
        end = time.monotonic() + seconds
        with self.changed:
            while True:
                for at, text in self.seen:
                    if at >= since and text == caption:
                        return at
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def stop(self):
        self.process.kill()
        self.process.wait()


def resident_megabytes(pid):
    with open("/proc/%d/status" % pid) as f:
        found = re.search(r"VmHWM:\s+(\d+) kB", f.read())
    return int(found.group(1)) // 1024 if found else 0


def key_answers_while_a_tool_prints(session, tool_source, arguments, done, rounds_after):
    """Starts the program with a user tool on FLOOD_KEY that runs the Python
    source with the arguments, opens a new document and starts the tool.
    Each round then types a character into the editor and takes it back,
    timing each key until the caption shows its effect (the document's
    modified mark, then its loss), until the tool has made the file done and
    rounds_after rounds more. The answer times of the keys sent before the
    file was there, and of those after."""
    tool = session.write("flood.py", tool_source)
    session.set_workspace_settings({
        "UserToolCount": "1", "UserTool1Name": "&Flood", "UserTool1Command": sys.executable,
        "UserTool1Arguments": "%s %s" % (tool, arguments), "UserTool1InitialFolder": "",
        "ToolbarCount": "0", "KeyCommandCount": "1", "KeyCommand1Id": str(USER_TOOL_FIRST),
        "KeyCommand1Count": "1", "KeyCommand1Key1": FLOOD_KEY[0]})
    session.start()
    session.keys("ctrl+n")
    plain = "Pelmora IDE - unnamed1"
    session.wait_caption(plain)
    session.click_editor()
    spy = CaptionSpy(session.window)
    during, after = [], []
    try:
        session.keys(FLOOD_KEY[1])
        started = time.monotonic()
        while len(after) < 2 * rounds_after:
            answers = after if os.path.exists(done) else during
            for keys, caption in ((["x"], plain + "*"), (["ctrl+z"], plain)):
                sent = time.monotonic()
                run("xdotool", "key", "--clearmodifiers", *keys)
                seen = spy.wait(caption, sent, 60)
                if seen is None:
                    raise Failure("the window did not answer %s within 60 s while the tool printed" % keys)
                answers.append(seen - sent)
            if not after and time.monotonic() - started > 300:
                raise Failure("the tool did not end its output")
            session.check_alive()
    finally:
        spy.stop()
    return during, after


def check_window_answers_while_a_tool_prints(session, work):
    done = os.path.join(work, "flood.done")
    lines = FLOOD_BYTES // (FLOOD_LINE + 1)
    during, after = key_answers_while_a_tool_prints(session, FLOOD_TOOL, "%d %s" % (lines, done), done, 20)
    answers = during + after
    if max(answers) > ANSWER_BOUND:
        raise Failure("while the tool printed, a key waited %.2f s for its answer (median %.3f s)" %
                      (max(answers), statistics.median(answers)))
    # The pane ends with the tool's last line, below the notice.
    last = FLOOD_TEXT % ("%09d" % (lines - 1))
    session.click_output()

    def last_line_shown():
        # While slices still come, each moves the caret to the end and the
        # selection goes: then nothing is copied, and the keys go again.
        try:
            return session.copied(["ctrl+End", "Up", "End", "shift+Home", "ctrl+c"], "the last line", 5) == last
        except Failure:
            return False

    wait_for("the tool's last line in the Output pane", last_line_shown, 120)
    top = session.copied(["ctrl+Home", "shift+End", "ctrl+c"], "the first line").rstrip("\r\n")
    if top != DROPPED_NOTICE:
        raise Failure("the Output pane begins with %r" % top)
    memory = resident_megabytes(session.process.pid)
    session.check_log_clean()
    print("while a tool printed %d MB the window answered %d keys: median %.3f s, longest %.3f s; "
          "the Output pane ended with %r; peak memory %d MB" %
          (FLOOD_BYTES >> 20, len(during), statistics.median(answers), max(answers), last, memory))


def commands_steps(session, work):
    session.check_welcome_above_frame()  # the first start, with its Welcome dialog
    check_find_and_replace(session)
    check_save_after_new_project(session, work)
    # The flood leaves the Output pane full of long lines, which the
    # right click then finds under the mouse.
    check_window_answers_while_a_tool_prints(session, work)
    check_output_menu(session)
    session.stop()
    return "the Output menu, Find, Replace, Save after Project > New and the Output pane under a flood work"


def main():
    return run_gui_test("commands_gui.py", CommandsSession, commands_steps)


if __name__ == "__main__":
    sys.exit(main())
