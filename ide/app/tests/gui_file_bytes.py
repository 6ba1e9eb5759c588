#!/usr/bin/env python3
"""The exact bytes a save of the real Obrenta leaves on disk.

The program is driven from outside with X events under a window manager, as a
user drives it: a right single quote (U+2019) pasted from the clipboard into a
UTF-8 file and into an 8-bit (Latin-1) file, and lines typed with Enter into a
file with CR LF line ends. A save must keep every byte the user did not edit.
The 8-bit file cannot hold the quote: the save asks first, and the file stays
as it was until the user agrees to UTF-8.

Run it on its own X display (xvfb-run -a); it needs openbox, xdotool and
xclip. Arguments: the Obrenta program and the toolkit folder.
"""

import os
import sys

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_robustness import Failure, Session, run, run_gui_test, wait_for  # noqa: E402

QUOTE = "\u2019"
QUOTE_BYTES = QUOTE.encode()  # E2 80 99
UTF8_FILE = b"// caff\xc3\xa8 pronto\nint x;\n"
LATIN1_FILE = b"// caff\xe8 pronto\nint x;\n"
CRLF_FILE = b"int a;\r\nint b;\r\n"


class FileSession(Session):
    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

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

    def answer_question(self, key, path, unchanged):
        """Waits for the question, checks that nothing was written before the
        answer, and answers with the key."""
        box = wait_for("the question whether to save as UTF-8", self.question, 30)
        if self.read(path) != unchanged:
            raise Failure("the file was written before the user answered: %r" % self.read(path))
        run("xdotool", "windowactivate", "--sync", str(box), check=False, timeout=10)
        self.keys(key)
        wait_for("the question to close", lambda: self.question() is None, 30)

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
        self.settle(1.0)
        if self.read(path) != LATIN1_FILE:
            raise Failure("the file was written although the user said no: %r" % self.read(path))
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


def file_bytes_steps(session, work):
    session.paste_into_utf8_file()
    session.paste_into_latin1_file()
    session.type_into_crlf_file()
    session.check_log()
    return "every save kept the bytes that were not edited"


def main():
    return run_gui_test("gui_file_bytes.py", FileSession, file_bytes_steps,
                        tools=("openbox", "xdotool", "xclip", "xprop"))


if __name__ == "__main__":
    sys.exit(main())
