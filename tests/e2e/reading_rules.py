"""The text cipher and the sealed-file reading rules, written again in
Python from their rules alone, so the end-to-end tests can say what a
damaged file or a strange data.txt must turn into without asking the
programs' own code.

Everything works on bytes (GBK for Chinese text).
"""

import re

KEY = b"7352816403"
SALT_LENGTH = 4

OPEN_MARKER = b"@AAA"
HEADER_END = b"@BBB"
CLOSE_MARKER = b"@###"
LEAD_SENTINEL = b"#FFF"
TAIL_SENTINEL = b"@CCC"


def _hex_value(code):
    # The lookup table ends at "f" (0x66); every other code counts as 0.
    if 0x30 <= code <= 0x39:
        return code - 0x30
    if 0x41 <= code <= 0x46:
        return code - 0x41 + 10
    if 0x61 <= code <= 0x66:
        return code - 0x61 + 10
    return 0


def _masks(count, salt, key=KEY):
    """key character ^ salt character for the bytes 0 .. count-1. Both
    positions start at 1 and go back to 1 when the advanced position EQUALS
    the length, so the last key and salt characters never take part."""
    key_pos, salt_pos = 1, 1
    for _ in range(count):
        k = key[key_pos - 1] if key_pos <= len(key) else 0
        s = salt[salt_pos - 1] if salt_pos <= len(salt) else 0
        yield k ^ s
        key_pos += 1
        if key_pos == len(key):
            key_pos = 1
        salt_pos += 1
        if salt_pos == len(salt):
            salt_pos = 1


def salt_text(number):
    """The salt of a number 0..32767: its uppercase hex digits without
    leading zeros, the first four, padded on the right with "0"."""
    return (f"{number:X}" + "00000")[:4].encode()


def encipher(plain, salt=b"1A00"):
    """Cipher text of plain under the key with this salt. Any four bytes
    serve as the salt, so a test can build what a reader makes of a marker
    that lands where a salt is expected."""
    assert len(salt) == SALT_LENGTH
    out = bytearray(salt)
    for b, m in zip(plain, _masks(len(plain), salt)):
        out += b"%02X" % (b ^ m)
    return bytes(out)


# What encipher writes under the salt of a number (salt_text): "0000" or a
# first digit other than 0, then uppercase hex pairs.
WRITTEN_CIPHER = re.compile(rb"(?:0000|[1-9A-F][0-9A-F]{3})(?:[0-9A-F]{2})*")


def is_written_cipher(data):
    """True when data, all of it, has the form the programs write."""
    return WRITTEN_CIPHER.fullmatch(data) is not None


def text_of(data):
    """A byte set taken as text: the bytes before the first zero byte."""
    return data.split(b"\0", 1)[0]


def decipher(cipher):
    """Plain text of a cipher text (taken as text: up to a zero byte).
    Non-hex characters count as 0, a zero result byte is dropped, and a lone
    last character of an odd rest stands for no byte."""
    cipher = text_of(cipher)
    salt, rest = cipher[:SALT_LENGTH], cipher[SALT_LENGTH:]
    pairs = len(rest) // 2
    out = bytearray()
    for i, m in zip(range(pairs), _masks(pairs, salt)):
        x = (_hex_value(rest[2 * i]) * 16 + _hex_value(rest[2 * i + 1])) ^ m
        if x:
            out.append(x)
    return bytes(out)


def cut_between(data, opening, closing):
    """The bytes after the first opening marker up to the first closing
    marker after it; empty when either is missing or nothing lies between."""
    p = data.find(opening) if data and opening and len(opening) <= len(data) else -1
    if p < 0:
        return b""
    rest = data[p + len(opening):]
    q = rest.find(closing)
    return rest[:q] if q > 0 else b""


def payload_body(file):
    return cut_between(file, OPEN_MARKER, CLOSE_MARKER)


def header_cipher(body):
    return cut_between(LEAD_SENTINEL + body, LEAD_SENTINEL, HEADER_END)


def message_cipher(body):
    return cut_between(body + TAIL_SENTINEL, HEADER_END, TAIL_SENTINEL)


def split_header(header):
    return cut_between(header, b"|", b"----"), cut_between(header, b"----", b"|")


class Seal:
    """What the viewer reads out of a file: stored password, unlock stamp
    (bytes, as text: up to a zero byte) and the message it would show."""

    def __init__(self, file):
        body = payload_body(file)
        self.header = decipher(header_cipher(body))
        password, stamp = split_header(self.header)
        self.password = text_of(password)
        self.stamp = text_of(stamp)
        self.message = decipher(message_cipher(body))
        self.needs_password = self.password != b"%%"

    def __repr__(self):
        return f"<Seal password={self.password!r} stamp={self.stamp!r} message={self.message[:40]!r}>"


def too_early(stamp):
    """What the viewer says of a seal whose day has not come: the stored
    stamp as it is (a str is taken as GBK)."""
    stamp = stamp.encode("gbk") if isinstance(stamp, str) else stamp
    return "主人设定的打开日期为： ".encode("gbk") + stamp + " 请耐心等待吧！".encode("gbk")


def seal_header(password, stamp):
    """The header for an already trimmed password (empty: none)."""
    return b"|" + (password or b"%%") + b"----" + stamp + b"|"


def sealed_file(image, header, message, header_salt=b"1A00", message_salt=b"7FFF"):
    """image + "@AAA" + header cipher + "@BBB" + message cipher + "@###"."""
    return (image + OPEN_MARKER + encipher(header, header_salt) + HEADER_END
            + encipher(message, message_salt) + CLOSE_MARKER)


def notes_open(data):
    """What Open puts into the edit box for these data.txt bytes."""
    return decipher(text_of(data))


def as_edit_box_shows(text):
    """The bytes an edit box gives back for text set into it under code page
    936: a lead byte (0x81..0xFE) takes the next byte with it, and a pair
    whose second byte is no trail byte (0x40..0xFE without 0x7F), or a lead
    byte at the very end, comes back as "?". Every other byte, and every
    proper pair, comes back unchanged. (Measured under Wine; deciphered
    garbage is full of such broken pairs.)"""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c < 0x81 or c == 0xFF:
            out.append(c)
            i += 1
        elif i + 1 == len(text):
            out += b"?"
            i += 1
        else:
            t = text[i + 1]
            out += text[i:i + 2] if 0x40 <= t <= 0xFE and t != 0x7F else b"?"
            i += 2
    return bytes(out)


def ends_in_half_character(text):
    """True when the last byte of text is a lead byte (0x81..0xFE) without
    its second byte. Wine's conversion of such a text for an edit box
    swallows the terminating zero, and the box then shows whatever memory
    follows."""
    i = 0
    while i < len(text):
        if 0x81 <= text[i] <= 0xFE:
            if i + 1 == len(text):
                return True
            i += 2
        else:
            i += 1
    return False
