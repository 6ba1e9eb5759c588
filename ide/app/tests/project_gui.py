#!/usr/bin/env python3
"""The project file in the real Obrenta program, under a window manager,
driven from outside with X events; the bytes on disk are checked each time.

- A project path that is a pipe: the window comes up at once with a box that
  tells of it, and the pipe was never opened (it has no reader).
- The project file on a full disk: Project > Save tells of the failure and
  keeps the file's bytes; Yes to "Save current project?" at Project > Close
  and at the program's end keeps the project open and the program running;
  No then lets it end. Needs root to mount a small file system; skipped
  without.
- A project opened through a linked folder with the entry "..\\lib\\b.c": the
  editor opens and saves the lib/b.c beside the link's target (the one the
  system's ".." names) and the build compiles that one, not the file that the
  path's text seems to name.

Run it on its own X display (cmake/virtual_display.sh); it needs openbox,
xdotool, xprop and xwininfo. Arguments: the Obrenta program and the toolkit
folder.
"""

import errno
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_file_bytes import FileSession  # noqa: E402
from gui_robustness import Failure, run_gui_test, wait_for  # noqa: E402

PROJECT_TEXT = ("[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\nFile1=util.c\r\n"
                "[Header Files]\r\nFile0=util.h\r\n")
LINKED_PROJECT = "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=main.c\r\nFile1=..\\lib\\b.c\r\n"
LINKED_MAIN = "int twice(int x);\n\nint main(void)\n{\n    return twice(2);\n}\n"
REAL_B = "int twice(int x)\n{\n    return x + x;\n}\n"
DECOY_B = "this is no C at all (\n"
TYPED = "/* edited */"


class ProjectSession(FileSession):
    def answer(self, key, what):
        """Waits for a box, answers it with the key and waits until it is gone."""
        self.sent("wait for " + what)
        box = wait_for(what, self.question, 60)
        self.activate(box)
        self.keys(key)
        wait_for(what + " to close", lambda: box not in self.windows(), 60)

    def ended(self, seconds=60):
        try:
            self.process.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False


def check_pipe(session, work):
    """The window comes up with a box about the pipe, which was never opened."""
    pipe = os.path.join(work, "pipe.kprj")
    os.mkfifo(pipe)
    session.launch(pipe)  # the box over the window takes the focus
    session.answer("Return", "the box about the pipe")
    try:
        fd = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
        os.close(fd)
        raise Failure("the program holds the pipe open for reading")
    except OSError as error:
        if error.errno != errno.ENXIO:
            raise
    session.close()
    return "a pipe as the project was refused without waiting"


def fill(folder):
    """Fills the file system of the folder up to its last byte."""
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        for size in (4096, 1):
            try:
                while True:
                    os.write(fd, b"x" * size)
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
    finally:
        os.close(fd)


def check_full_disk(session, work):
    """A project file on a full disk: every save the user asks for fails and
    says so, and what waited for it stops."""
    if os.geteuid() != 0:
        return "the full disk was skipped (needs root to mount one)"
    disk = os.path.join(work, "disk")
    os.makedirs(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", disk]).returncode != 0:
        return "the full disk was skipped (no file system could be mounted)"
    try:
        kept = os.path.join(disk, "demo.kprj")
        with open(kept, "wb") as f:
            f.write(PROJECT_TEXT.encode())
        fill(disk)
        # The project's folder is elsewhere: only its file lies on the full disk.
        linked = os.path.join(session.project, "full.kprj")
        os.symlink(kept, linked)
        data = PROJECT_TEXT.encode()
        session.start(linked)
        # util.c leaves the project: the project is changed.
        session.click_explorer()
        session.keys("Home", "Down", "Down", "Down")
        session.keys("alt+p", "r")
        session.keys("alt+p", "s")
        session.answer("Return", "the box about the failed save")
        session.expect_on_disk(kept, data, "Project > Save on a full disk")
        session.keys("alt+p", "c")
        session.answer("alt+y", "the question whether to save the project at its close")
        session.answer("Return", "the box about the failed save at the close")
        session.expect_on_disk(kept, data, "Yes at Project > Close on a full disk")
        session.exit()
        session.answer("alt+y", "the question whether to save the project at the end")
        session.answer("Return", "the box about the failed save at the end")
        if session.ended(2):
            raise Failure("the program ended although the project could not be saved")
        session.expect_on_disk(kept, data, "Yes at the end on a full disk")
        # The project is still open, still changed: the question comes again.
        session.exit()
        session.answer("alt+n", "the question whether to save the project, asked again")
        if not session.ended():
            raise Failure("the program did not end after No\n" + session.log_tail())
        session.expect_on_disk(kept, data, "No at the end")
    finally:
        session.stop()
        subprocess.run(["umount", "-l", disk])
    return "a project file on a full disk kept its bytes; Close and the end stopped"


def check_linked_folder(session, work):
    """Opened through a link, "..\\lib\\b.c" is the file the system names."""
    real = os.path.join(work, "real")
    os.makedirs(os.path.join(real, "app"))
    os.makedirs(os.path.join(real, "lib"))
    os.makedirs(os.path.join(work, "links", "lib"))
    for path, text in ((os.path.join(real, "app", "main.c"), LINKED_MAIN),
                       (os.path.join(real, "lib", "b.c"), REAL_B),
                       (os.path.join(work, "links", "lib", "b.c"), DECOY_B),
                       (os.path.join(real, "app", "linked.kprj"), LINKED_PROJECT)):
        with open(path, "w", newline="") as f:
            f.write(text)
    os.symlink(os.path.join(real, "app"), os.path.join(work, "links", "app"))
    session.start(os.path.join(work, "links", "app", "linked.kprj"))
    session.click_explorer()
    session.keys("Home", "Down", "Down", "Down", "Return")  # ..\lib\b.c
    session.settle(0.5)
    session.click_editor()
    session.keys("ctrl+End")
    session.type(TYPED)
    session.keys("ctrl+s")
    real_b = os.path.join(real, "lib", "b.c")
    wait_for("the edit saved to " + real_b, lambda: session.read(real_b) == (REAL_B + TYPED).encode(), 60)
    session.expect_on_disk(os.path.join(work, "links", "lib", "b.c"), DECOY_B.encode(), "the file the path's text names")

    # The build compiles that file: the decoy would not compile.
    rsp = os.path.join(real, "app", "linked.rsp")
    kobj = os.path.join(real, "app", "linked.kobj")
    session.keys("F7")
    wait_for("the build's object file", lambda: os.path.exists(kobj), 120)
    with open(rsp, newline="") as f:
        named = [line.strip('"') for line in f.read().split("\r\n") if line.startswith('"')]
    folder = os.path.join(work, "links", "app")
    if not any(os.path.samefile(os.path.join(folder, name), real_b) for name in named if
               os.path.exists(os.path.join(folder, name))):
        raise Failure("the response file names %r, not %s" % (named, real_b))

    session.close()
    return "through a linked folder the editor, the save and the build took the file the system names"


def steps(session, work):
    shown = [check_pipe(session, work)]
    for check in (check_full_disk, check_linked_folder):
        shown.append(check(session, work))
    session.check_log()
    return "\n".join(shown)


def main():
    return run_gui_test("project_gui.py", ProjectSession, steps,
                        tools=("openbox", "xdotool", "xprop", "xwininfo"))


if __name__ == "__main__":
    sys.exit(main())
