"""Reads what a 32-bit Windows executable carries: its header facts, the
DLLs it imports and its resources (dialog templates, menu templates, icon
groups and the language of every resource). Standard library only, so the
resource checks need neither Wine nor a resource compiler.

    image = PEImage.load("build/win32/builder.exe")
    image.imported_functions()        # {"kernel32.dll": ["CloseHandle", ...], ...}
    dialog = image.dialog(1000)       # Dialog: x, y, cx, cy, style, caption, font..., controls
    menu = image.menu(10000)          # [MenuItem(text, id, popup)]
    icons = image.icon_group(129)     # [IconImage(width, height, bit_count, ...)]
    image.languages()                 # {(type, name): [language ids]}
    image.version_info()              # VersionInfo: fixed part, string tables, translations
    image.manifest()                  # the RT_MANIFEST 1 bytes, or None
    image.time_stamp, image.resource_time_stamps()   # what a build could stamp

Texts come out as str, decoded from the templates' UTF-16; a test compares
them with the expected Chinese strings (which must encode to GBK, the code
page the programs run in).
"""

import struct
from dataclasses import dataclass, field
from pathlib import Path

RT_ICON, RT_MENU, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 4, 5, 14, 16, 24
IMAGE_DIRECTORY_ENTRY_DEBUG = 6
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD

# Predefined control classes stored as atoms (0xFFFF followed by the atom).
CLASS_ATOMS = {0x80: "BUTTON", 0x81: "EDIT", 0x82: "STATIC", 0x83: "LISTBOX", 0x84: "SCROLLBAR", 0x85: "COMBOBOX"}

DS_SETFONT, DS_SHELLFONT = 0x40, 0x48
MF_POPUP, MF_END = 0x10, 0x80


class FormatError(ValueError):
    pass


@dataclass
class Control:
    id: int
    cls: object          # str (a class name) or int (an atom)
    text: object         # str, or int for an ordinal (an icon id, say)
    x: int
    y: int
    cx: int
    cy: int
    style: int
    exstyle: int
    help_id: int = 0
    extra: bytes = b""

    @property
    def class_name(self):
        """The class as a name, atoms spelt as their predefined classes."""
        if isinstance(self.cls, int):
            return CLASS_ATOMS.get(self.cls, f"#{self.cls:#x}")
        return self.cls


@dataclass
class Dialog:
    extended: bool
    x: int
    y: int
    cx: int
    cy: int
    style: int
    exstyle: int
    menu: object         # None, int (a resource id) or str (a resource name)
    window_class: object
    caption: str
    font_size: int = None
    font_weight: int = None
    font_italic: bool = None
    font_charset: int = None
    font_face: str = None
    help_id: int = 0
    controls: list = field(default_factory=list)

    def control(self, id):
        found = [c for c in self.controls if c.id == id]
        if len(found) != 1:
            raise KeyError(f"{len(found)} controls with id {id}")
        return found[0]


@dataclass
class MenuItem:
    text: str
    id: int = None        # None for a popup
    flags: int = 0
    popup: list = None    # the items of a popup, else None

    @property
    def separator(self):
        return self.popup is None and self.id == 0 and self.text == ""


@dataclass
class IconImage:
    width: int            # from the group entry; 0 there means 256
    height: int
    color_count: int
    planes: int
    bit_count: int
    size: int
    icon_id: int
    data: bytes           # the RT_ICON resource itself

    def bitmap_header(self):
        """(width, height, planes, bit count) of the image's own
        BITMAPINFOHEADER (its height counts the mask too), or None for a PNG image."""
        if self.data[:8] == b"\x89PNG\r\n\x1a\n":
            return None
        size, width, height, planes, bits = struct.unpack_from("<IiiHH", self.data, 0)
        if size < 40:
            raise FormatError(f"icon {self.icon_id}: header of {size} bytes")
        return width, height, planes, bits

    def png_header(self):
        """(width, height, bit depth, colour type) of a PNG image's IHDR, or
        None for a bitmap."""
        if self.data[:8] != b"\x89PNG\r\n\x1a\n" or self.data[12:16] != b"IHDR":
            return None
        return struct.unpack_from(">IIBB", self.data, 16)

    def pixels(self):
        """The picture, top row first: (r, g, b) per pixel, None where the
        mask leaves it transparent (or, at 32 bits, its alpha is 0). For
        32-bit, 24-bit and 4-bit (16-colour) images."""
        size, width, height, _, bits = struct.unpack_from("<IiiHH", self.data, 0)
        height //= 2  # the height counts the mask too
        palette = []
        pos = size
        if bits == 4:
            palette = [tuple(self.data[pos + 4 * i:pos + 4 * i + 3][::-1]) for i in range(16)]
            pos += 64
        elif bits == 32:
            rows = []
            for y in range(height - 1, -1, -1):  # stored bottom-up
                row = []
                for x in range(width):
                    b, g, r, a = self.data[pos + 4 * (y * width + x):pos + 4 * (y * width + x) + 4]
                    row.append((r, g, b) if a else None)
                rows.append(row)
            return rows
        elif bits != 24:
            raise FormatError(f"icon {self.icon_id}: {bits} bits per pixel")
        stride = (width * bits + 31) // 32 * 4
        mask_stride = (width + 31) // 32 * 4
        mask = pos + stride * height
        rows = []
        for y in range(height - 1, -1, -1):  # stored bottom-up
            row = []
            for x in range(width):
                if self.data[mask + y * mask_stride + x // 8] >> (7 - x % 8) & 1:
                    row.append(None)
                elif bits == 24:
                    row.append(tuple(self.data[pos + y * stride + 3 * x:pos + y * stride + 3 * x + 3][::-1]))
                else:
                    byte = self.data[pos + y * stride + x // 2]
                    row.append(palette[byte >> 4 if x % 2 == 0 else byte & 15])
            rows.append(row)
        return rows


@dataclass
class VersionInfo:
    file_version: tuple       # (1, 1, 0, 0)
    product_version: tuple
    file_flags_mask: int
    file_flags: int
    file_os: int
    file_type: int
    file_subtype: int
    file_date: int            # the 64-bit date of VS_FIXEDFILEINFO
    strings: dict             # {"080404B0": {"ProductName": "Vesperin", ...}}
    translations: list        # [(language, code page)]


class _Reader:
    """Sequential little-endian reads over one resource's bytes."""

    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, fmt):
        try:
            values = struct.unpack_from("<" + fmt, self.data, self.pos)
        except struct.error as error:
            raise FormatError(f"truncated at {self.pos}: {error}") from None
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self, n=4):
        self.pos = (self.pos + n - 1) // n * n

    def wstring(self):
        end = self.pos
        while True:
            if end + 2 > len(self.data):
                raise FormatError(f"unterminated string at {self.pos}")
            if self.data[end:end + 2] == b"\0\0":
                break
            end += 2
        text = self.data[self.pos:end].decode("utf-16-le")
        self.pos = end + 2
        return text

    def sz_or_ord(self):
        """None (0x0000), an int (0xFFFF then the ordinal) or a str."""
        first = self.take("H")
        if first == 0:
            return None
        if first == 0xFFFF:
            return self.take("H")
        self.pos -= 2
        return self.wstring()


def parse_dialog(data):
    r = _Reader(data)
    version, signature = r.take("HH")
    extended = version == 1 and signature == 0xFFFF
    if extended:
        help_id, exstyle, style, count, x, y, cx, cy = r.take("IIIHhhhh")
    else:
        r.pos = 0
        style, exstyle, count, x, y, cx, cy = r.take("IIHhhhh")
        help_id = 0
    menu = r.sz_or_ord()
    window_class = r.sz_or_ord()
    caption = r.wstring()
    dialog = Dialog(extended, x, y, cx, cy, style, exstyle, menu, window_class, caption, help_id=help_id)
    if style & DS_SETFONT:
        dialog.font_size = r.take("H")
        if extended:
            dialog.font_weight, italic, dialog.font_charset = r.take("HBB")
            dialog.font_italic = bool(italic)
        dialog.font_face = r.wstring()
    for _ in range(count):
        r.align(4)
        if extended:
            c_help, c_exstyle, c_style, cx_, cy_, cw, ch, c_id = r.take("IIIhhhhI")
        else:
            c_style, c_exstyle, cx_, cy_, cw, ch, c_id = r.take("IIhhhhH")
            c_help = 0
        cls = r.sz_or_ord()
        text = r.sz_or_ord()
        extra_count = r.take("H")
        extra = data[r.pos:r.pos + extra_count]
        r.pos += extra_count
        dialog.controls.append(Control(c_id, cls, "" if text is None else text, cx_, cy_, cw, ch,
                                       c_style, c_exstyle, c_help, extra))
    return dialog


def _version_node(data, pos):
    """One node of a version resource: (key, value, children, end). A text
    value comes out as str (up to its NUL), any other as bytes."""
    length, value_length, kind = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    if length < 6 or end > len(data):
        raise FormatError(f"version node of {length} bytes at {pos}")
    r = _Reader(data, pos + 6)
    key = r.wstring()
    r.align(4)
    if kind == 1:
        raw = data[r.pos:min(r.pos + 2 * value_length, end)]
        text = raw.decode("utf-16-le")
        value = text.split("\0", 1)[0]
        r.pos += 2 * value_length
    else:
        value = data[r.pos:r.pos + value_length]
        r.pos += value_length
    r.align(4)
    children = []
    while r.pos < end:
        child = _version_node(data, r.pos)
        children.append(child[:3])
        r.pos = child[3]
        r.align(4)
    return key, value, children, end


def parse_version(data):
    key, fixed, children, _ = _version_node(data, 0)
    if key != "VS_VERSION_INFO" or len(fixed) != 52:
        raise FormatError(f"version resource {key!r} with a fixed part of {len(fixed)} bytes")
    (signature, _, file_ms, file_ls, product_ms, product_ls, mask, flags, os_, type_, subtype,
     date_ms, date_ls) = struct.unpack("<13I", fixed)
    if signature != VS_FIXEDFILEINFO_SIGNATURE:
        raise FormatError(f"VS_FIXEDFILEINFO signature {signature:#x}")

    def quad(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings, translations = {}, []
    for name, _, blocks in children:
        if name == "StringFileInfo":
            for block, _, values in blocks:
                strings[block] = {k: v for k, v, _ in values}
        elif name == "VarFileInfo":
            for var, value, _ in blocks:
                if var == "Translation":
                    translations += [struct.unpack_from("<HH", value, i) for i in range(0, len(value), 4)]
        else:
            raise FormatError(f"unknown version block {name!r}")
    return VersionInfo(quad(file_ms, file_ls), quad(product_ms, product_ls), mask, flags, os_, type_, subtype,
                       (date_ms << 32) | date_ls, strings, translations)


def parse_menu(data):
    """The items of a plain menu template (MENUEX templates are refused)."""
    r = _Reader(data)
    version, header_size = r.take("HH")
    if version != 0:
        raise FormatError(f"menu template version {version} (an extended template?)")
    r.pos += header_size

    def items():
        out = []
        while True:
            flags = r.take("H")
            if flags & MF_POPUP:
                item = MenuItem(r.wstring(), None, flags & ~MF_END)
                item.popup = items()
            else:
                id = r.take("H")
                item = MenuItem(r.wstring(), id, flags & ~MF_END)
            out.append(item)
            if flags & MF_END:
                return out

    return items()


class PEImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise FormatError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise FormatError("no PE signature")
        (self.machine, sections, self.time_stamp, _, _, opt_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        dirs = opt + (96 if self.magic == 0x10B else 112)
        count = struct.unpack_from("<I", data, dirs - 4)[0]
        self.directories = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(min(count, 16))]
        self.sections = []
        for i in range(sections):
            s = opt + opt_size + 40 * i
            name = data[s:s + 8].rstrip(b"\0").decode("latin-1")
            vsize, va, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((name, va, max(vsize, rsize), raw, rsize))
        self._resources = None
        self._resource_stamps = []

    @classmethod
    def load(cls, path):
        return cls(Path(path).read_bytes())

    def offset(self, rva):
        for _, va, size, raw, rsize in self.sections:
            if va <= rva < va + size:
                if rva - va >= rsize:
                    raise FormatError(f"rva {rva:#x} lies in uninitialised data")
                return rva - va + raw
        raise FormatError(f"rva {rva:#x} outside every section")

    def _cstring(self, offset):
        return self.data[offset:self.data.index(b"\0", offset)].decode("latin-1")

    def imports(self):
        """Names of the imported DLLs, in directory order."""
        rva, size = self.directories[1] if len(self.directories) > 1 else (0, 0)
        if not rva:
            return []
        names = []
        d = self.offset(rva)
        while True:
            entry = struct.unpack_from("<IIIII", self.data, d)
            if entry == (0, 0, 0, 0, 0):
                return names
            names.append(self._cstring(self.offset(entry[3])))
            d += 20

    def imported_functions(self):
        """{dll in lower case: [function names]}, each DLL's in table order
        (an import by ordinal shows as "#N")."""
        rva = self.directories[1][0] if len(self.directories) > 1 else 0
        found = {}
        d = self.offset(rva) if rva else None
        while d is not None:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, d)
            if (lookup, name, thunks) == (0, 0, 0):
                break
            functions = found.setdefault(self._cstring(self.offset(name)).lower(), [])
            t = self.offset(lookup or thunks)
            while True:
                entry = struct.unpack_from("<I", self.data, t)[0]
                if entry == 0:
                    break
                functions.append(f"#{entry & 0xFFFF}" if entry & 0x80000000 else self._cstring(self.offset(entry) + 2))
                t += 4
            d += 20
        return found

    # -- resources --

    def resources(self):
        """{(type, name): {language: bytes}}; a type or name is an int id or a str."""
        if self._resources is None:
            self._resources = {}
            rva = self.directories[2][0] if len(self.directories) > 2 else 0
            if rva:
                self._walk(self.offset(rva))
        return self._resources

    def _walk(self, root):
        def entries(offset):
            self._resource_stamps.append(struct.unpack_from("<I", self.data, offset + 4)[0])
            named, ids = struct.unpack_from("<HH", self.data, offset + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, offset + 16 + 8 * i)
                if name & 0x80000000:
                    p = root + (name & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, p)[0]
                    name = self.data[p + 2:p + 2 + 2 * length].decode("utf-16-le")
                yield name, target

        for rtype, t in entries(root):
            if not t & 0x80000000:
                raise FormatError("a resource type that is not a directory")
            for rname, n in entries(root + (t & 0x7FFFFFFF)):
                if not n & 0x80000000:
                    raise FormatError("a resource name that is not a directory")
                for lang, leaf in entries(root + (n & 0x7FFFFFFF)):
                    if leaf & 0x80000000:
                        raise FormatError("a fourth level in the resource tree")
                    data_rva, size = struct.unpack_from("<II", self.data, root + leaf)
                    start = self.offset(data_rva)
                    self._resources.setdefault((rtype, rname), {})[lang] = self.data[start:start + size]

    def resource_time_stamps(self):
        """The TimeDateStamp of every table of the resource tree."""
        self.resources()
        return list(self._resource_stamps)

    def debug_directory(self):
        """(rva, size) of the debug directory; (0, 0) when there is none."""
        dirs = self.directories
        return dirs[IMAGE_DIRECTORY_ENTRY_DEBUG] if len(dirs) > IMAGE_DIRECTORY_ENTRY_DEBUG else (0, 0)

    def languages(self):
        """{(type, name): sorted language ids} of every resource."""
        return {key: sorted(langs) for key, langs in self.resources().items()}

    def resource(self, rtype, name, lang=None):
        langs = self.resources().get((rtype, name))
        if not langs:
            raise KeyError(f"no resource {name!r} of type {rtype!r}")
        if lang is None:
            if len(langs) != 1:
                raise KeyError(f"resource {name!r} of type {rtype!r} in languages {sorted(langs)}")
            return next(iter(langs.values()))
        return langs[lang]

    def dialog(self, name, lang=None):
        return parse_dialog(self.resource(RT_DIALOG, name, lang))

    def menu(self, name, lang=None):
        return parse_menu(self.resource(RT_MENU, name, lang))

    def version_info(self, name=1, lang=None):
        return parse_version(self.resource(RT_VERSION, name, lang))

    def manifest(self, name=1, lang=None):
        """The manifest's bytes, or None without one."""
        if (RT_MANIFEST, name) not in self.resources():
            return None
        return self.resource(RT_MANIFEST, name, lang)

    def icon_group(self, name, lang=None):
        r = _Reader(self.resource(RT_GROUP_ICON, name, lang))
        reserved, kind, count = r.take("HHH")
        if reserved != 0 or kind != 1:
            raise FormatError(f"icon group {name!r}: header {reserved}, {kind}")
        images = []
        for _ in range(count):
            w, h, colors, _, planes, bits, size, icon_id = r.take("BBBBHHIH")
            langs = self.resources().get((RT_ICON, icon_id), {})
            data = langs.get(lang) if lang is not None else next(iter(langs.values()), None)
            if data is None:
                raise FormatError(f"icon group {name!r} names the missing icon {icon_id}")
            images.append(IconImage(w or 256, h or 256, colors, planes, bits, size, icon_id, data))
        return images


if __name__ == "__main__":
    import sys

    for path in sys.argv[1:]:
        image = PEImage.load(path)
        print(f"{path}: machine {image.machine:#x}, magic {image.magic:#x}, subsystem {image.subsystem}, "
              f"imports {', '.join(image.imports())}")
        for (rtype, rname), langs in sorted(image.languages().items(), key=str):
            print(f"  type {rtype!r} name {rname!r} languages {langs}")
            if rtype == RT_DIALOG:
                print("   ", image.dialog(rname))
            elif rtype == RT_MENU:
                print("   ", image.menu(rname))
            elif rtype == RT_GROUP_ICON:
                print("   ", [(i.width, i.height, i.bit_count, i.bitmap_header()) for i in image.icon_group(rname)])
            elif rtype == RT_VERSION:
                print("   ", image.version_info(rname))
            elif rtype == RT_MANIFEST:
                print("   ", image.manifest(rname).decode("utf-8", "replace"))
