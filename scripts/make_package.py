#!/usr/bin/env python3
"""Writes the release zip from a built builder.exe, the Chinese read-me and
the page that opens and seals on any device:

    builder.exe, 使用说明.txt, vesperin.html, SHA256SUMS      (in this order)

The same inputs give the same bytes: fixed order, one fixed time for every
entry, fixed attributes, no comment. The time is $SOURCE_DATE_EPOCH, which
package.sh sets to the commit's time.

usage: make_package.py BUILDER_EXE README_UTF8 PAGE_HTML OUTPUT_ZIP
"""

import hashlib
import os
import struct
import sys
import time
import zipfile
import zlib

README_NAME = "使用说明.txt"
PAGE_NAME = "vesperin.html"
SUMS_NAME = "SHA256SUMS"

# Info-ZIP's Unicode Path extra field: for unzip tools that ignore the
# UTF-8 flag (bit 11) but know this field, which names the entry in UTF-8
# and ties itself to the stored name by its CRC-32.
UNICODE_PATH = 0x7075
UTF8_FLAG = 0x800


def notepad_text(utf8_text):
    """The read-me as Notepad reads it on every Windows version: UTF-16LE
    with a BOM and CRLF line ends. Notepad recognises that BOM since the
    first Unicode Windows, whatever the system's code page; UTF-8 without a
    BOM shows as mojibake before Windows 10 1903 on non-Chinese systems, and
    LF alone runs every line together before Windows 10 1809."""
    text = utf8_text.replace("\r\n", "\n").replace("\n", "\r\n")
    return b"\xff\xfe" + text.encode("utf-16-le")


def sha256sums(files):
    """`sha256sum -c` format: hash, two blanks, name, LF (UTF-8 names)."""
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files).encode("utf-8")


def unicode_path_extra(name):
    stored = name.encode("utf-8")
    body = struct.pack("<BI", 1, zlib.crc32(stored)) + stored
    return struct.pack("<HH", UNICODE_PATH, len(body)) + body


def entry(name, stamp):
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0          # MS-DOS attributes, as a Windows user expects
    info.create_version = 63        # made to APPNOTE 6.3, which defines the UTF-8 flag
    # The archive bit alone: a plain file, as Windows' own tools write it
    # (zipfile would put Unix rw------- in an attribute left at 0).
    info.external_attr = 0x20
    if not name.isascii():
        # zipfile stores such a name in UTF-8 and sets the UTF-8 flag itself.
        info.extra = unicode_path_extra(name)
    return info


def zip_time(epoch):
    """The entries' time (the zip's local time field, written as UTC).
    DOS times count from 1980 and in steps of two seconds."""
    t = time.gmtime(max(epoch, 315532800))
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)


def write(builder, readme, page, output, epoch):
    files = [("builder.exe", builder), (README_NAME, notepad_text(readme)), (PAGE_NAME, page)]
    files.append((SUMS_NAME, sha256sums(files)))
    stamp = zip_time(epoch)
    partial = output + ".part"
    # Deflate at level 9: the bytes depend on zlib's version, the same for
    # builds on one machine.
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in files:
            archive.writestr(entry(name, stamp), data, compresslevel=9)
    os.replace(partial, output)
    return files


def check(output, files):
    """Reads the zip back as an unzip tool would and fails on any surprise."""
    with zipfile.ZipFile(output) as archive:
        if archive.testzip() is not None:
            raise SystemExit(f"{output}: a damaged entry")
        infos = archive.infolist()
        if [i.filename for i in infos] != [name for name, _ in files]:
            raise SystemExit(f"{output}: entries {[i.filename for i in infos]}")
        for info, (name, data) in zip(infos, files):
            if archive.read(info) != data:
                raise SystemExit(f"{output}: {name} does not read back")
            if not name.isascii() and not (info.flag_bits & UTF8_FLAG and info.extra == unicode_path_extra(name)):
                raise SystemExit(f"{output}: {name} lacks the UTF-8 flag or its Unicode Path field")


def main(argv):
    if len(argv) != 5:
        raise SystemExit(__doc__)
    builder_path, readme_path, page_path, output = argv[1:]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    with open(builder_path, "rb") as f:
        builder = f.read()
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    with open(page_path, "rb") as f:
        page = f.read()
    files = write(builder, readme, page, output, epoch)
    check(output, files)
    for name, data in files:
        print(f"  {len(data):>7} bytes  {name}")


if __name__ == "__main__":
    main(sys.argv)
