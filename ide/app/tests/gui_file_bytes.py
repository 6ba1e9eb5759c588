#!/usr/bin/env python3
"""The exact bytes a save of the real Obrenta leaves on disk.

The program is driven from outside with X events under a window manager, as a
user drives it: a right single quote (U+2019) pasted from the clipboard into a
UTF-8 file and into an 8-bit (Latin-1) file, and lines typed with Enter into a
file with CR LF line ends. A save must keep every byte the user did not edit.
The 8-bit file cannot hold the quote: the save asks first, and the file stays
as it was until the user agrees to UTF-8.

Window > Close All Documents... asks before it drops an edit: Cancel keeps
the edit in the editor and the file as it was, Yes writes it.

What the user sees is what compiles: "café" typed into a new (empty) file
and into an ASCII file is saved as 8-bit text, which the compiler reads as such, so
the program built with Keelo and run in Drovin sends the byte E9 for é.

Run it on its own X display (cmake/virtual_display.sh); it needs openbox, xdotool and
xclip. Arguments: the Obrenta program and the toolkit folder.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_robustness import Failure, Session, map_keys, run, run_gui_test, wait_for  # noqa: E402

QUOTE = "\u2019"
QUOTE_BYTES = QUOTE.encode()  # E2 80 99
UTF8_FILE = b"// caff\xc3\xa8 pronto\nint x;\n"
LATIN1_FILE = b"// caff\xe8 pronto\nint x;\n"
CRLF_FILE = b"int a;\r\nint b;\r\n"
# A program that sends its string on the serial line; "caf" is to become "café".
SEND_PROGRAM = 'char s[] = "caf"; int main(void) { _SendString232(s); return 0; }'
SENT_CAFE = b"caf\xe9\n--"  # Drovin prints the string, then its end notice
CLOSE_ALL_FILE = b"int a;\n"
CLOSE_ALL_EDIT = "int b;"


class FileSession(Session):
    def read(self, path):
        """The file's bytes; None while there is no file."""
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def open_file(self, path):
        """Starts the program on one file and puts the keyboard in its editor."""
        self.start(path)
        self.click_editor()

    def paste(self, text):
        self.set_clipboard(text)
        self.keys("ctrl+v")

    def expect_shown(self, text):
        shown = self.editor_text()
        if shown != text:
            raise Failure("the editor shows %r, not %r" % (shown, text))

    def expect_on_disk(self, path, data, what):
        def saved():
            return self.read(path) == data

        try:
            wait_for(what, saved, 30)
        except Failure:
            raise Failure("%s: the file holds %r, not %r\n%s" % (what, self.read(path), data, self.log_tail()))

    def question(self):
        """The message box open over the main window, if any."""
        found = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                    "^Pelmora IDE$", check=False).stdout.split()
        others = [int(w) for w in found if int(w) != self.window]
        return others[0] if others else None

    def answer_question(self, key, path, unchanged, what="the question whether to save as UTF-8"):
        """Waits for the question, checks that nothing was written before the
        answer, and answers with the key."""
        box = wait_for(what, self.question, 30)
        if self.read(path) != unchanged:
            raise Failure("the file was written before the user answered: %r" % self.read(path))
        self.activate(box)
        self.keys(key)
        wait_for("the question to close", lambda: self.question() is None, 30)

    def dialog(self):
        """A window of the program other than the main window, if one shows."""
        found = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                    ".", check=False).stdout.split()
        others = [int(w) for w in found if int(w) != self.window]
        return others[0] if others else None

    def sent_by_program(self, source):
        """Builds source with Keelo and runs it in Drovin: what it prints."""
        toolchain = os.path.join(self.env["PELMORA_TOOLKIT"], "Toolchain")
        folder = os.path.dirname(source)
        name = os.path.splitext(os.path.basename(source))[0]
        built = run(os.path.join(toolchain, "Keelo"), os.path.basename(source), cwd=folder, check=False,
                    timeout=120)
        if built.returncode != 0:
            raise Failure("Keelo failed on %s:\n%s%s" % (source, built.stdout, built.stderr))
        ran = subprocess.run([os.path.join(toolchain, "Drovin"), name + ".bin"], cwd=folder, timeout=120,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return ran.stdout

    def expect_sends_cafe(self, source):
        sent = self.sent_by_program(source)
        if SENT_CAFE not in sent:
            raise Failure("%s does not send caf E9: Drovin printed %r" % (source, sent[-300:]))

    # --- the cases -----------------------------------------------------------------

    def paste_into_utf8_file(self):
        """Only the pasted quote is new on disk: no mark, è still C3 A8."""
        path = self.write("u.c", UTF8_FILE)
        self.open_file(path)
        self.expect_shown(UTF8_FILE.decode())
        self.keys("ctrl+Home", "Down", "End")
        self.paste("it" + QUOTE + "s")
        self.keys("ctrl+s")
        self.expect_on_disk(path, b"// caff\xc3\xa8 pronto\nint x;it" + QUOTE_BYTES + b"s\n",
                            "a paste into UTF-8")
        self.close()

    def paste_into_latin1_file(self):
        """The 8-bit file shows è; the quote needs the user's yes to UTF-8."""
        path = self.write("l.c", LATIN1_FILE)
        self.open_file(path)
        self.expect_shown(LATIN1_FILE.decode("latin-1"))
        self.keys("ctrl+Home", "Down", "End")
        self.paste(QUOTE)
        self.keys("ctrl+s")
        self.answer_question("Escape", path, LATIN1_FILE)
        # The next save asks again, and the file must still be as it was.
        self.keys("ctrl+s")
        self.answer_question("alt+y", path, LATIN1_FILE)
        self.expect_on_disk(path, b"\xef\xbb\xbf// caff\xc3\xa8 pronto\nint x;" + QUOTE_BYTES + b"\n",
                            "a save as UTF-8")
        self.close()

    def type_into_crlf_file(self):
        """Enter and pasted line ends are CR LF, as the file's are."""
        path = self.write("w.c", CRLF_FILE)
        self.open_file(path)
        self.keys("ctrl+End")
        self.type("int c;")
        self.keys("Return")
        self.type("int d;")
        self.paste(" /* e\nf */")
        self.keys("ctrl+s")
        self.expect_on_disk(path, CRLF_FILE + b"int c;\r\nint d; /* e\r\nf */", "lines typed into CR LF")
        self.close()

    def close_all_keeps_or_saves_an_edit(self):
        """Window > Close All Documents... with an unsaved edit."""
        path = self.write("keep.c", CLOSE_ALL_FILE)
        self.open_file(path)
        self.keys("ctrl+End")
        self.type(CLOSE_ALL_EDIT)
        edited = CLOSE_ALL_FILE + CLOSE_ALL_EDIT.encode()
        for answer in ("Escape", "alt+y"):
            self.keys("alt+w", "a")
            self.answer_question(answer, path, CLOSE_ALL_FILE, "the question whether to save keep.c")
            if answer == "Escape":
                self.expect_shown(edited.decode())  # Cancel kept the document and its edit
        self.expect_on_disk(path, edited, "the edit saved by Close All Documents")
        wait_for("the document closed", lambda: self.window_named("Pelmora IDE"), 30)
        self.close()

    def type_accent_into_cafe(self):
        """Types é after "caf" of the program shown."""
        wanted = SEND_PROGRAM.replace('caf"', 'caf\u00e9"')
        self.keys("ctrl+Home", *["Right"] * SEND_PROGRAM.index('";'))
        self.type("\u00e9")
        self.expect_shown(wanted)
        return wanted

    def type_program(self):
        """Types the program into the empty editor, again when its keys did
        not all arrive (a loaded machine may give the editor the keyboard
        only after the first keys)."""
        for _ in range(3):
            self.click_editor()
            self.type(SEND_PROGRAM)
            try:
                shown = self.editor_text(20)
            except Failure:
                continue  # nothing arrived
            if shown == SEND_PROGRAM:
                return
            self.keys("ctrl+a", "Delete")
        raise Failure("the program typed never arrived whole in the editor")

    def type_cafe_into(self, path, what):
        self.open_file(path)
        if not self.read(path):  # a new file: the program is typed first
            self.type_program()
        wanted = self.type_accent_into_cafe()
        self.keys("ctrl+s")
        self.expect_on_disk(path, wanted.encode("latin-1"), what)
        self.close()
        self.expect_sends_cafe(path)

    def type_cafe_into_ascii_file(self):
        """é typed into an ASCII file is stored as the one byte E9."""
        self.type_cafe_into(self.write("ascii.c", SEND_PROGRAM.encode()), "é typed into an ASCII file")

    def type_cafe_into_new_file(self):
        """A new, empty file that gets "café" is saved as 8-bit text."""
        self.type_cafe_into(self.write("new.c", b""), "a new file with é")


def file_bytes_steps(session, work):
    map_keys("eacute")
    session.type_cafe_into_new_file()
    session.paste_into_utf8_file()
    session.paste_into_latin1_file()
    session.type_into_crlf_file()
    session.type_cafe_into_ascii_file()
    session.close_all_keeps_or_saves_an_edit()
    session.type_cafe_into_new_file()
    session.check_log()
    return ("every save kept the bytes that were not edited, Close All Documents asked before it dropped an "
            "edit, and café typed in compiled to caf E9")


def main():
    return run_gui_test("gui_file_bytes.py", FileSession, file_bytes_steps,
                        tools=("openbox", "xdotool", "xclip", "xprop"))


if __name__ == "__main__":
    sys.exit(main())
