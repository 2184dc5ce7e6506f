"""The tests' own oracle (reading_rules.py) on a worked example, so a fault
in it cannot hide a fault of the programs. Plain Python: no Wine."""

import unittest

from reading_rules import decipher, encipher


class OracleTests(unittest.TestCase):
    """The oracle itself, on a worked example: salt "1A00" (v = 0x1A), so
    salt characters "1", "A", "0" repeat and the key runs "735281640"."""

    def test_worked_example(self):
        plain = b"ABCDEFGHIJK"
        expected = bytes([0x41 ^ 0x37 ^ 0x31, 0x42 ^ 0x33 ^ 0x41, 0x43 ^ 0x35 ^ 0x30,
                          0x44 ^ 0x32 ^ 0x31, 0x45 ^ 0x38 ^ 0x41, 0x46 ^ 0x31 ^ 0x30,
                          0x47 ^ 0x36 ^ 0x31, 0x48 ^ 0x34 ^ 0x41, 0x49 ^ 0x30 ^ 0x30,
                          0x4A ^ 0x37 ^ 0x31, 0x4B ^ 0x33 ^ 0x41])
        self.assertEqual(encipher(plain, b"1A00"), b"1A00" + expected.hex().upper().encode())
        self.assertEqual(decipher(encipher(plain, b"1A00")), plain)
        self.assertEqual(decipher(b"1A00" + expected.hex().encode()), plain)   # lowercase reads alike


if __name__ == "__main__":
    unittest.main()
