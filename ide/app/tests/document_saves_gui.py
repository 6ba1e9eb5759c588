#!/usr/bin/env python3
"""What the real Obrenta's saves of documents leave on disk.

The program is driven from outside with X events under a window manager, and
the bytes on disk are checked after each step:

- Window > Close All Documents... and the exit with two edited documents: No
  for the first, Cancel for the second keeps both edits; the first still
  counts as changed, so Save writes it and the next exit asks about it.
- Build All with a source on a read-only file system and a new syntax error
  in its editor: the failed save is told and nothing is built.
- A file that another program changed, removed or renamed after it was
  opened: Save asks first; No leaves the disk as the other program left it.
- A save keeps the file's identity: a hard link sees the new text, and a
  file of another user or of another group stays theirs.
- A file whose name has no extension opens as text, Save As takes such a
  name, and a plain start reopens them without a word.

Run it on its own X display (cmake/virtual_display.sh); it needs openbox,
xdotool, xclip and xprop. Arguments: the Obrenta program and the toolkit
folder.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_file_bytes import FileSession  # noqa: E402
from gui_robustness import SOURCES, Failure, run, run_gui_test, wait_for  # noqa: E402

OTHER_USER = 65534  # "nobody", and its group "nogroup"
READ_ONLY_SOURCE = b"int main(void)\n{\n    return 0;\n}\n"
READ_ONLY_PROJECT = b"[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=src\\main.c\r\n"


class DocumentSession(FileSession):
    def answer(self, key, what):
        """Answers the question that shows with the key."""
        box = wait_for(what, self.question, 60)
        self.activate(box)
        self.keys(key)
        # The next question of a round may follow at once.
        wait_for("the question to close", lambda: self.question() != box, 30)

    def answer_last(self, key, what):
        """Answers the last question before the program ends, and waits for its end."""
        self.activate(wait_for(what, self.question, 60))
        self.sent(key)
        run("xdotool", "key", "--clearmodifiers", key)
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("Obrenta did not end after " + what + "\n" + self.log_tail())
        if self.process.returncode != 0:
            raise Failure("Obrenta ended with %d\n%s" % (self.process.returncode, self.log_tail()))

    def expect_no_question(self, what):
        """No box is open once the program has handled the input sent so far
        (the editor's text went through the clipboard)."""
        self.editor_text()
        if self.dialog() is not None:
            raise Failure("a window showed: " + what + "\n" + self.log_tail())

    def edit(self, name, text):
        """Opens a project file from the Explorer and types at its end."""
        self.open_from_explorer(name)
        before = self.editor_text()
        self.keys("ctrl+End")
        self.type(text)
        self.expect_shown(before + text)

    def exit_dropping_edits(self):
        """Closes the program with No to the question about the one edited document."""
        self.exit()
        self.answer_last("alt+n", "the question whether to save")

    # --- a cancelled round -----------------------------------------------------

    def cancelled_round_keeps_an_earlier_no(self):
        """No for main.c, Cancel for util.c, in Close All and at the exit."""
        main = os.path.join(self.project, "main.c")
        util = os.path.join(self.project, "util.c")
        self.start(os.path.join(self.project, "demo.kprj"))
        self.edit("main.c", "int a;")
        self.edit("util.c", "int b;")
        main_edited = SOURCES["main.c"].encode() + b"int a;"
        on_disk = {main: SOURCES["main.c"].encode(), util: SOURCES["util.c"].encode()}
        for step in ("Close All Documents", "the exit"):
            if step == "the exit":
                self.exit()
            else:
                self.keys("alt+w", "a")
            self.answer("alt+n", "the question about main.c in " + step)
            self.answer("Escape", "the question about util.c in " + step)
            self.check_alive()
            for path, data in on_disk.items():
                self.expect_on_disk(path, data, "%s untouched after %s" % (os.path.basename(path), step))
            if step == "Close All Documents":
                # main.c still counts as changed: Save writes it.
                self.open_from_explorer("main.c")
                self.keys("ctrl+s")
                self.expect_on_disk(main, main_edited, "main.c saved after the cancelled Close All")
                on_disk[main] = main_edited
                self.edit("main.c", "int c;")
                main_edited += b"int c;"
        # The next exit asks about main.c first again: Yes saves both.
        self.exit()
        self.answer("alt+y", "the question about main.c at the second exit")
        self.expect_on_disk(main, main_edited, "main.c saved at the exit")
        self.answer_last("alt+y", "the question about util.c at the second exit")
        self.expect_on_disk(util, SOURCES["util.c"].encode() + b"int b;", "util.c saved at the exit")

    # --- Build All after a failed save -------------------------------------------

    def build_all_stops_at_a_failed_save(self, work):
        """The source lies on a file system mounted read-only."""
        if os.geteuid() != 0:
            print("Build All after a failed save: skipped, only root can mount a read-only file system")
            return
        folder = os.path.join(work, "readonly")
        source_folder = os.path.join(folder, "src")
        os.makedirs(source_folder)
        with open(os.path.join(folder, "demo.kprj"), "wb") as f:
            f.write(READ_ONLY_PROJECT)
        run("mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", source_folder)
        try:
            source = os.path.join(source_folder, "main.c")
            with open(source, "wb") as f:
                f.write(READ_ONLY_SOURCE)
            run("mount", "-o", "remount,ro", source_folder)
            self.start(os.path.join(folder, "demo.kprj"))
            self.open_from_explorer("main.c")
            self.keys("ctrl+Home")
            self.type("syntax error here ")
            self.expect_shown("syntax error here " + READ_ONLY_SOURCE.decode())
            self.keys("F7")
            box = wait_for("the message that main.c cannot be written", self.dialog, 60)
            self.activate(box)
            self.keys("Return")
            wait_for("the message to close", lambda: self.dialog() is None, 30)
            self.expect_no_question("after the failed save")
            if os.path.exists(os.path.join(folder, "demo.rsp")):
                raise Failure("Build All built the old text after the save failed")
            self.expect_on_disk(source, READ_ONLY_SOURCE, "the read-only source")
            self.exit_dropping_edits()
        finally:
            run("umount", "-l", source_folder, check=False)

    # --- a file changed by another program ---------------------------------------

    def save_asks_after_another_program(self):
        path = self.write("shared.c", b"int mine;\n")
        self.open_file(path)
        self.keys("ctrl+End")
        self.type("int more;")
        ours = b"int mine;\nint more;"
        self.expect_shown(ours.decode())
        theirs = b"int theirs;\n"
        # Changed: No keeps the other program's lines, Yes writes over them.
        self.write("shared.c", theirs)
        self.keys("ctrl+s")
        self.answer_question("alt+n", path, theirs, "the question about the changed shared.c")
        self.expect_on_disk(path, theirs, "No after another program's change")
        self.keys("ctrl+s")
        self.answer_question("alt+y", path, theirs, "the question about the changed shared.c")
        self.expect_on_disk(path, ours, "Yes after another program's change")
        # Saved by us: the next save asks nothing.
        self.keys("ctrl+End")
        self.type(" ")
        self.keys("ctrl+s")
        ours += b" "
        self.expect_on_disk(path, ours, "a save after our own")
        self.expect_no_question("a save after our own")
        # Renamed: No writes nothing; removed: Yes writes the file anew.
        aside = path + ".moved"
        os.rename(path, aside)
        self.keys("ctrl+End")
        self.type(" ")
        ours += b" "
        self.keys("ctrl+s")
        self.answer_question("alt+n", path, None, "the question about the renamed shared.c")
        self.expect_on_disk(path, None, "No after a rename")
        os.remove(aside)
        self.keys("ctrl+s")
        self.answer_question("alt+y", path, None, "the question about the removed shared.c")
        self.expect_on_disk(path, ours, "Yes after a removal")
        self.close()

    # --- the file's identity -------------------------------------------------------

    def save_keeps_identity(self):
        """A hard link, a group and another user's file."""
        linked = self.write("linked.c", b"int a;\n")
        other_name = os.path.join(self.work, "other-name.c")
        os.link(linked, other_name)
        group_file = self.write("team.c", b"int t;\n")
        other_file = self.write("theirs.c", b"int o;\n")
        owners = {}
        if os.geteuid() == 0:
            os.chown(group_file, 0, OTHER_USER)
            os.chmod(group_file, 0o664)
            os.chown(other_file, OTHER_USER, OTHER_USER)
            os.chmod(other_file, 0o640)
            owners = {group_file: (0, OTHER_USER, 0o664), other_file: (OTHER_USER, OTHER_USER, 0o640)}
        for path in (linked, group_file, other_file):
            before = open(path, "rb").read()
            self.open_file(path)
            self.keys("ctrl+End")
            self.type("int x;")
            self.expect_shown((before + b"int x;").decode())
            self.keys("ctrl+s")
            self.expect_on_disk(path, before + b"int x;", "the save of " + os.path.basename(path))
            self.close()
            info = os.stat(path)
            if path in owners and (info.st_uid, info.st_gid, info.st_mode & 0o7777) != owners[path]:
                raise Failure("%s is %d:%d %o after the save, not %d:%d %o" %
                              ((path, info.st_uid, info.st_gid, info.st_mode & 0o7777) + owners[path]))
        if open(other_name, "rb").read() != b"int a;\nint x;":
            raise Failure("the hard link kept the old text: %r" % open(other_name, "rb").read())

    # --- a name with no extension --------------------------------------------------

    def file_without_extension_opens_as_text(self):
        path = self.write("notes", b"remember the milk\n")
        self.open_file(path)
        self.expect_shown("remember the milk\n")
        self.expect_no_question("when notes opened")
        self.keys("ctrl+End")
        self.type("and bread")
        self.keys("ctrl+s")
        self.expect_on_disk(path, b"remember the milk\nand bread", "the save of notes")
        self.close()
        # A plain start reopens it, without a word.
        self.start()
        self.click_editor()
        self.expect_shown("remember the milk\nand bread")
        self.expect_no_question("when the plain start reopened notes")
        # Save As takes a name without extension too.
        bad = os.path.join(self.work, "bad")
        self.keys("ctrl+n")
        wait_for("the new document", lambda: self.window_named("Pelmora IDE - unnamed.*"), 60)
        self.click_editor()
        self.type("int bad;")
        self.expect_shown("int bad;")
        self.keys("ctrl+s")
        self.activate(wait_for("the Save As dialog", lambda: self.window_named("Save As"), 60))
        self.keys("ctrl+a")
        self.type(bad)
        self.keys("Return")
        self.expect_on_disk(bad, b"int bad;", "Save As bad")
        self.close()
        self.start()
        self.click_editor()
        self.expect_shown("int bad;")
        self.expect_no_question("when the plain start reopened bad")
        self.close()


def document_saves_steps(session, work):
    session.check_welcome_above_frame()  # the first plain start: the next keeps the workspace
    session.file_without_extension_opens_as_text()
    session.save_asks_after_another_program()
    session.save_keeps_identity()
    session.cancelled_round_keeps_an_earlier_no()
    session.build_all_stops_at_a_failed_save(work)
    session.check_log()
    return ("a cancelled round kept every edit, a failed save stopped Build All, Save asked before writing over "
            "another program's change, kept links, owners and groups, and a file without extension opened as text")


def main():
    return run_gui_test("document_saves_gui.py", DocumentSession, document_saves_steps,
                        tools=("openbox", "xdotool", "xclip", "xprop", "xwininfo"))


if __name__ == "__main__":
    sys.exit(main())
