#!/usr/bin/env python3
"""Checks the built programs are what we ship: 32-bit Windows GUI
executables for i386 that import only DLLs every Windows system has, with
ASLR and DEP on, a viewer that holds neither payload marker, and a builder
that carries the viewer's exact bytes; the strong viewer, when given, is
checked as a program of its own.

usage: check_executables.py VIEWER_EXE BUILDER_EXE [STRONG_VIEWER_EXE]
"""
import struct
import sys

# bcrypt.dll (Vista and later) gives the builder its random bytes for the
# strong seal.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "comctl32.dll", "bcrypt.dll"}
IMAGE_FILE_MACHINE_I386 = 0x14C
DYNAMIC_BASE, NX_COMPAT = 0x40, 0x100
PE32_MAGIC = 0x10B
SUBSYSTEM_WINDOWS_GUI = 2


def imports(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    machine, sections = struct.unpack_from("<HH", data, pe + 4)
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    import_rva = struct.unpack_from("<I", data, opt + 96 + 8)[0]
    table = []
    for i in range(sections):
        s = opt + opt_size + 40 * i
        vsize, va, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
        table.append((va, max(vsize, rsize), raw))

    def offset(rva):
        for va, size, raw in table:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("rva %#x outside every section" % rva)

    names = []
    d = offset(import_rva)
    while True:
        entry = struct.unpack_from("<IIIII", data, d)
        if entry == (0, 0, 0, 0, 0):
            break
        n = offset(entry[3])
        names.append(data[n:data.index(b"\0", n)].decode("ascii"))
        d += 20
    dll_characteristics = struct.unpack_from("<H", data, opt + 70)[0]
    return machine, magic, subsystem, names, dll_characteristics


def main():
    viewer_path, builder_path = sys.argv[1:3]
    problems = []
    blobs = {}
    for path in sys.argv[1:]:
        data = open(path, "rb").read()
        blobs[path] = data
        machine, magic, subsystem, names, dll_characteristics = imports(data)
        if dll_characteristics & (DYNAMIC_BASE | NX_COMPAT) != DYNAMIC_BASE | NX_COMPAT:
            problems.append("%s lacks ASLR or DEP (DllCharacteristics %#x)" % (path, dll_characteristics))
        if machine != IMAGE_FILE_MACHINE_I386 or magic != PE32_MAGIC:
            problems.append("%s is not a PE32 i386 image" % path)
        if subsystem != SUBSYSTEM_WINDOWS_GUI:
            problems.append("%s is not a GUI program (subsystem %d)" % (path, subsystem))
        foreign = [n for n in names if n.lower() not in SYSTEM_DLLS]
        if foreign:
            problems.append("%s imports non-system DLLs: %s" % (path, ", ".join(foreign)))
        print("%s: %d bytes, PE32 GUI i386, imports %s" % (path, len(data), ", ".join(names)))
    viewer = blobs[viewer_path]
    for marker in (b"@AAA", b"@###"):
        if marker in viewer:
            problems.append("the viewer holds the payload marker %r" % marker)
    if viewer not in blobs[builder_path]:
        problems.append("the builder does not carry the viewer's exact bytes")
    for p in problems:
        print("check_executables: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
