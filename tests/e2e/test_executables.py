"""The executable check (scripts/check_executables.py) against the oldest
Windows each program is made for: the shipped programs pass, and a program
that imports a function newer than the Windows its header states, or one
the check's table does not hold, fails by name (floor_fixture.exe, built
with the programs). Plain Python: no Wine."""

import subprocess
import sys
import unittest

from harness import REPO, find_program

CHECK = REPO / "scripts" / "check_executables.py"
PROGRAMS = [find_program(name) for name in ("viewer.exe", "builder.exe", "strong_viewer.exe", "vesperin.exe")]
FIXTURE = find_program("floor_fixture.exe")
VIEWER = PROGRAMS[0]

COMPARE = "https://learn.microsoft.com/windows/win32/api/stringapiset/nf-stringapiset-comparestringordinal"
NEWER = (f"floor_fixture.exe imports kernel32.dll!CompareStringOrdinal, first in Windows Vista ({COMPARE}), "
         "newer than Windows XP, the oldest it is made for")
UNHELD = ("floor_fixture.exe imports kernel32.dll!Beep, which the table of Windows functions does not hold: "
          "add it with the first Windows its Microsoft page gives")


def header(name, windows, version):
    return [f"{name}'s header states {what} version 5.1, not {version} for Windows {windows}"
            for what in ("operating-system", "subsystem")]


def check(*args):
    """(exit code, what it printed, its problems in order)."""
    done = subprocess.run([sys.executable, str(CHECK), *map(str, args)], capture_output=True, text=True,
                          timeout=60)
    prefix = "check_executables: "
    problems = [line[len(prefix):] for line in done.stderr.splitlines() if line.startswith(prefix)]
    return done.returncode, done.stdout, problems


class ExecutableCheckTests(unittest.TestCase):
    @unittest.skipUnless(all(PROGRAMS), "the four programs are not all built")
    def test_the_shipped_programs_keep_to_windows_xp(self):
        code, out, problems = check(*PROGRAMS)
        self.assertEqual((code, problems), (0, []), out)
        for program in PROGRAMS:
            self.assertIn(f"{program.name}: for Windows XP and later (header 5.1): ", out)

    @unittest.skipUnless(FIXTURE and VIEWER, "floor_fixture.exe or viewer.exe not built")
    def test_what_is_refused(self):
        rows = [
            # (case, arguments, the problems expected, in order)
            ("an import newer than the header's Windows, and one the table lacks", ["--floor", "XP", FIXTURE],
             [UNHELD, NEWER]),
            ("the same program held to Vista: its header says XP", ["--floor", "Vista", FIXTURE],
             header("floor_fixture.exe", "Vista", "6.0") + [UNHELD]),
        ]
        for case, args, expected in rows:
            with self.subTest(case):
                code, out, problems = check(*args)
                self.assertEqual((code, problems), (1, expected), out)

    @unittest.skipUnless(VIEWER, "viewer.exe not built")
    def test_the_viewer_held_to_windows_2000(self):
        # Its functions from XP on are named, those Windows 2000 had are not.
        code, out, problems = check("--floor", "2000", VIEWER)
        self.assertEqual(code, 1, out)
        self.assertEqual(problems[:2], header("viewer.exe", "2000", "5.0"))
        named = {p.split("!")[1].split(",")[0] for p in problems[2:]}
        self.assertIn("CreateFileW", named)
        self.assertIn("MoveFileExW", named)
        self.assertNotIn("CloseHandle", named)
        self.assertNotIn("MultiByteToWideChar", named)

    @unittest.skipUnless(FIXTURE and VIEWER, "floor_fixture.exe or viewer.exe not built")
    def test_a_program_without_a_known_floor_is_refused(self):
        code, out, problems = check(VIEWER, FIXTURE)
        self.assertEqual(code, 1, out)
        self.assertIn("floor_fixture.exe: no oldest Windows is known for this program (FLOORS)", problems)


if __name__ == "__main__":
    unittest.main()
