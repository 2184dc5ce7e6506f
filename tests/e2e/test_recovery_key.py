"""The recovery key on the command line, against the age format's
reference implementation (Debian's age and age-keygen), age-encryption and
tlock-js: a strong letter sealed with a key its sealer keeps opens with
that key at any time and asks no relay, opens with its round as before,
opens in age and age-encryption with the key, and reseals to a later round
with its password layer carried over as it is. Natively, on loopback
relays of the test chain.
"""

import json
import os
import pty
import select
import shutil
import stat
import subprocess
import time
import unittest

from relay import TEST_CHAIN_PATH, round_time
from test_cli_strong import (EXIT_NOT_YET, EXIT_OK, EXIT_REFUSED, EXIT_USAGE, EXIT_WRITE, LETTER, NODE, OPENS,
                             PASSWORD, PEERS_READY, ROUND, VESPERIN, Folder, node, relay, vesperin, years_ahead)

EXIT_NOT_THE_KEY = 9
AGE = shutil.which("age")
AGE_KEYGEN = shutil.which("age-keygen")

# A later round of the test chain, also in the past (tlock-js checks the
# round's time by this computer's clock): a day after ROUND.
LATER_OPENS = "2025-06-02T12:00:00Z"
LATER_ROUND = ROUND + 86400 // 3


def age_with_passphrase(args, passphrase, cwd, timeout=60):
    """Debian's age, which reads a passphrase only from a terminal: run in a
    pseudo-terminal and answered there. (exit code, what it printed)."""
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvp(AGE, [AGE, *map(str, args)])
    shown = b""
    answered = False
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
                if not answered and b"passphrase" in shown.lower():
                    os.write(master, passphrase.encode("utf-8") + b"\n")
                    answered = True
        _, status = os.waitpid(pid, 0)
    finally:
        os.close(master)
    return os.waitstatus_to_exitcode(status), shown


def keygen(folder, name):
    """A new age-keygen identity file: (its path, its recipient)."""
    done = subprocess.run([AGE_KEYGEN, "-o", name], cwd=folder, capture_output=True, timeout=30)
    assert done.returncode == 0, done.stderr
    recipient = subprocess.run([AGE_KEYGEN, "-y", name], cwd=folder, capture_output=True, text=True, timeout=30)
    return folder / name, recipient.stdout.strip()


@unittest.skipUnless(VESPERIN and PEERS_READY and AGE and AGE_KEYGEN,
                     "vesperin (build/native), the test peers or Debian's age missing (scripts/setup.sh)")
class RecoveryKeyOnTheCommandLine(unittest.TestCase):
    def setUp(self):
        self.f = Folder(self, "vesperin-recovery-")
        # A relay one period behind the round: by drand, not yet.
        self.behind = relay(self, latest=ROUND - 1)

    def seal(self, out, *extra, password=False, opens=OPENS):
        args = ["seal", "letter.txt", "--strong", "--opens", opens, "--chain-info", "chain.json", "--relay",
                self.behind.url, "-o", out, *extra]
        if password:
            args += ["--password-file", "pw.txt"]
        return vesperin(*args, cwd=self.f.path)

    def inspect(self, name):
        code, out, err, _ = vesperin("inspect", "--json", name, cwd=self.f.path)
        self.assertIn(code, (EXIT_OK, EXIT_NOT_YET), err)
        return json.loads(out)

    def test_a_new_key_opens_the_letter_before_its_round_and_asks_no_relay(self):
        code, out, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt", password=True)
        self.assertEqual(code, EXIT_OK, err)
        key = self.f / "key.txt"
        self.assertEqual(stat.S_IMODE(key.stat().st_mode), 0o600, "readable by its owner only")
        text = key.read_text(encoding="utf-8")
        self.assertIn("# Vesperin recovery key", text)
        recipient = subprocess.run([AGE_KEYGEN, "-y", "key.txt"], cwd=self.f.path, capture_output=True, text=True,
                                   timeout=30).stdout.strip()
        self.assertTrue(recipient.startswith("age1"))
        self.assertIn(f"# public key: {recipient}\n", text)
        self.assertIn(f"recovery:  {recipient}", out.decode())
        self.assertIn("new key:   key.txt", out.decode())
        report = self.inspect("s.exe")
        self.assertEqual((report["whole"], report["recovery"], report["recovery_recipient"]), (True, True, recipient))

        # By the round: not yet. With the key: at once, and no relay asked.
        code, out, err, _ = vesperin("open", "s.exe", "--password-file", "pw.txt", cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_NOT_YET, b""), err)
        asked = len(self.behind.requests())
        code, out, err, _ = vesperin("open", "s.exe", "--identity", "key.txt", "--password-file", "pw.txt",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        self.assertEqual(len(self.behind.requests()), asked, "the key asks no relay")
        code, out, err, _ = vesperin("open", "s.exe", "--identity", "key.txt", "--password-file", "wrong.txt",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (8, b""), err)

        # A key file is never replaced: a second --new-recovery-key to it writes nothing.
        before = key.read_bytes()
        code, _, err, _ = self.seal("t.exe", "--new-recovery-key", "key.txt")
        self.assertEqual(code, EXIT_WRITE, err)
        self.assertIn("exists already: a key file is never replaced; nothing was written", err)
        self.assertEqual(key.read_bytes(), before)
        self.assertFalse((self.f / "t.exe").exists())

    def test_the_wrong_key_exits_9_and_prints_nothing_of_the_letter(self):
        code, _, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt")
        self.assertEqual(code, EXIT_OK, err)
        self.assertEqual(self.seal("plain.exe")[0], EXIT_OK)
        keygen(self.f.path, "other.txt")
        cases = [
            # (name, file, key, exit code, what stderr says)
            ("another key", "s.exe", "other.txt", EXIT_NOT_THE_KEY, "the key in other.txt does not open this letter"),
            ("a letter sealed without a key", "plain.exe", "key.txt", EXIT_NOT_THE_KEY, "does not open this letter"),
            ("a file that is no identity file", "s.exe", "letter.txt", EXIT_USAGE,
             "--identity letter.txt line 1 is neither a comment nor an age identity"),
        ]
        for name, sealed, key, code, says in cases:
            with self.subTest(name):
                got, out, err, _ = vesperin("open", sealed, "--identity", key, cwd=self.f.path)
                self.assertEqual((got, out), (code, b""), err)
                self.assertIn(says, err)
        self.assertEqual(self.behind.requests(), [], "no relay was asked")

    def test_age_keygens_keys_work_both_ways(self):
        identity, recipient = keygen(self.f.path, "k.txt")
        (self.f / "pub.txt").write_text(recipient + "\n", encoding="utf-8")
        for name, given in (("a recipient", recipient), ("age-keygen's identity file", "k.txt"),
                            ("age-keygen -y's output", "pub.txt")):
            with self.subTest(name):
                code, _, err, _ = self.seal("s.exe", "--recovery-key", given)
                self.assertEqual(code, EXIT_OK, err)
                self.assertEqual(self.inspect("s.exe")["recovery_recipient"], recipient)
                code, out, err, _ = vesperin("open", "s.exe", "--identity", identity, cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        bad = recipient[:-1] + ("q" if recipient[-1] != "q" else "p")
        cases = [
            ("a bad checksum", ["--recovery-key", bad], EXIT_USAGE, "is no age recipient"),
            ("both key options", ["--recovery-key", recipient, "--new-recovery-key", "n.txt"], EXIT_USAGE,
             "give either --recovery-key or --new-recovery-key, not both"),
            ("a file with no key", ["--recovery-key", "letter.txt"], EXIT_USAGE, "holds no age recipient"),
        ]
        for name, extra, code, says in cases:
            with self.subTest(name):
                got, _, err, _ = self.seal("x.exe", *extra)
                self.assertEqual(got, code, err)
                self.assertIn(says, err)
        got, _, err, _ = vesperin("seal", "letter.txt", "--opens", OPENS, "--recovery-key", recipient, "-o", "c.exe",
                                  cwd=self.f.path)
        self.assertEqual(got, EXIT_USAGE, err)
        self.assertIn("--recovery-key belongs to a strong seal: add --strong", err)

    def test_age_and_age_encryption_open_the_exported_letter_with_the_key(self):
        for password in (False, True):
            with self.subTest(password=password):
                code, _, err, _ = self.seal("s.exe", "--new-recovery-key", f"key{int(password)}.txt",
                                            password=password)
                self.assertEqual(code, EXIT_OK, err)
                code, _, err, _ = vesperin("export", "s.exe", "-o", "s.age", cwd=self.f.path)
                self.assertEqual(code, EXIT_OK, err)
                done = subprocess.run([AGE, "-d", "-i", f"key{int(password)}.txt", "-o", "out.bin", "s.age"],
                                      cwd=self.f.path, capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                plain = (self.f / "out.bin").read_bytes()
                if password:
                    # The inner layer is age's scrypt: age opens it with the password.
                    (self.f / "inner.age").write_bytes(plain)
                    (self.f / "out.bin").unlink()
                    code, shown = age_with_passphrase(["-d", "-o", "out.bin", "inner.age"], PASSWORD, self.f.path)
                    self.assertEqual(code, 0, shown)
                    plain = (self.f / "out.bin").read_bytes()
                self.assertEqual(plain, LETTER)
                (self.f / "out.bin").unlink()
                code, plain, err = node("age.mjs", "decrypt", "--identity", f"key{int(password)}.txt", "-i", "s.age",
                                        cwd=self.f.path)
                self.assertEqual(code, 0, err)
                if password:
                    (self.f / "inner.age").write_bytes(plain)
                    code, plain, err = node("age.mjs", "decrypt", "--passphrase-file", "passphrase.txt",
                                            "-i", "inner.age", cwd=self.f.path)
                    self.assertEqual(code, 0, err)
                self.assertEqual(plain, LETTER)

    def test_tlock_js_still_opens_it_at_its_round(self):
        out = relay(self, latest=ROUND)
        code, _, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt")
        self.assertEqual(code, EXIT_OK, err)
        code, _, err, _ = vesperin("export", "s.exe", "-o", "s.age", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        code, plain, err = node("tlock.mjs", "decrypt", "--relay", out.url, "--chain-info", "chain.json", "-i", "s.age",
                                cwd=self.f.path)
        self.assertEqual((code, plain), (0, LETTER), err)
        code, plain, err, _ = vesperin("open", "s.exe", "--relay", out.url, cwd=self.f.path)
        self.assertEqual((code, plain), (EXIT_OK, LETTER), err)

    def test_reseal_moves_the_letter_to_a_later_round_with_its_key_and_password(self):
        code, _, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt", password=True)
        self.assertEqual(code, EXIT_OK, err)
        recipient = self.inspect("s.exe")["recovery_recipient"]
        code, out, err, _ = vesperin("reseal", "s.exe", "--identity", "key.txt", "--opens", LATER_OPENS, "-o",
                                     "later.exe", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("letter:    inside its password layer, carried over as it was", out.decode())
        report = self.inspect("later.exe")
        self.assertEqual((report["round"], report["password_set"], report["recovery_recipient"], report["relays"]),
                         (LATER_ROUND, True, recipient, [self.behind.url]))
        self.assertEqual(round_time(LATER_ROUND), round_time(ROUND) + 86400)

        # Only at the later round, by drand: vesperin open and tlock-js alike.
        cases = [("one period before", LATER_ROUND - 1, EXIT_NOT_YET), ("at the round", LATER_ROUND, EXIT_OK)]
        for name, latest, expected in cases:
            with self.subTest(name):
                at = relay(self, latest=latest)
                code, out, err, _ = vesperin("open", "later.exe", "--relay", at.url, "--password-file", "pw.txt",
                                             cwd=self.f.path)
                self.assertEqual((code, out), (expected, LETTER if expected == EXIT_OK else b""), err)
        at = relay(self, latest=LATER_ROUND)
        self.assertEqual(vesperin("export", "later.exe", "-o", "later.age", cwd=self.f.path)[0], EXIT_OK)
        code, inner, err = node("tlock.mjs", "decrypt", "--relay", at.url, "--chain-info", "chain.json", "-i",
                                "later.age", cwd=self.f.path)
        self.assertEqual(code, 0, err)
        (self.f / "inner.age").write_bytes(inner)
        code, plain, err = node("age.mjs", "decrypt", "--passphrase-file", "passphrase.txt", "-i", "inner.age",
                                cwd=self.f.path)
        self.assertEqual((code, plain), (0, LETTER), err)
        # And still with the key.
        code, out, err, _ = vesperin("open", "later.exe", "--identity", "key.txt", "--password-file", "pw.txt",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)

        keygen(self.f.path, "other.txt")
        cases = [
            ("the wrong key", ["--identity", "other.txt", "-o", "x.exe"], EXIT_NOT_THE_KEY, "does not open this letter"),
            ("onto itself", ["--identity", "key.txt", "-o", "s.exe"], EXIT_USAGE,
             "resealing never replaces the letter it reads"),
        ]
        for name, extra, expected, says in cases:
            with self.subTest(name):
                code, _, err, _ = vesperin("reseal", "s.exe", "--opens", LATER_OPENS, *extra, cwd=self.f.path)
                self.assertEqual(code, expected, err)
                self.assertIn(says, err)
        self.assertFalse((self.f / "x.exe").exists())

    def test_with_a_key_a_date_beyond_ten_years_is_sealed_after_a_warning(self):
        far = years_ahead(11)
        code, _, err, _ = self.seal("far.exe", opens=far)
        self.assertEqual(code, EXIT_REFUSED, err)
        self.assertIn("a later date needs a recovery key", err)
        code, _, err, _ = self.seal("far.exe", "--new-recovery-key", "key.txt", opens=far)
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("note: the letter opens more than 10 years ahead: drand may well have stopped by then, and the "
                      "letter would then open only with its recovery key", err)
        code, out, err, _ = vesperin("open", "far.exe", "--identity", "key.txt", cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)


if __name__ == "__main__":
    unittest.main()
