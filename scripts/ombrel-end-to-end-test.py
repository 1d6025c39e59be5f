#!/usr/bin/env python3
"""Checks the end-to-end script's own handling of a program the X server refused.

    python3 scripts/ombrel-end-to-end-test.py

Needs no X server: a stand-in program plays Ombrel, and the session's window look-ups are
answered here.
"""
import importlib.util
import pathlib
import stat
import tempfile
import types
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent / "ombrel-end-to-end.py"
spec = importlib.util.spec_from_file_location("ombrel_end_to_end", SCRIPT)
end_to_end = importlib.util.module_from_spec(spec)
spec.loader.exec_module(end_to_end)

# Refused once, as Qt ends a program whose display refuses it (SIGABRT after the message);
# afterwards each start shows its alert and exits with status 1 once it is dismissed.
STAND_IN = """#!/bin/sh
refused="$(dirname "$0")/refused"
if [ ! -e "$refused" ]; then
    : > "$refused"
    echo "qt.qpa.xcb: could not connect to display :99" >&2
    kill -ABRT $$
fi
exit 1
"""


class RefusedProgram(unittest.TestCase):
    def test_unreadable_file_reads_the_status_of_the_program_started_again(self):
        # Before the fix the check waited for the refused process and reported its SIGABRT
        # (status -6) although the program started again had exited with 1.
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            program = folder / "ombrel"
            program.write_text(STAND_IN)
            program.chmod(program.stat().st_mode | stat.S_IXUSR)
            work = folder / "work"
            work.mkdir()
            session = end_to_end.Session(program, types.SimpleNamespace(name=":99"), work,
                                         folder)
            # One alert shows for every process but the refused one.
            session.visible_windows = lambda name=".": ["1"] if len(session.started) > 1 else []
            session.xdotool = lambda *arguments, check=True: []
            session.screenshot = lambda name: None
            try:
                end_to_end.unreadable_file(session)
            finally:
                for process in session.started:
                    session.end(process)
                    process.stderr.close()
            self.assertTrue((folder / "refused").exists())
            self.assertEqual(session.started[0].returncode, -6)
            self.assertEqual(len(session.started), 5)


if __name__ == "__main__":
    unittest.main()
