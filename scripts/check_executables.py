#!/usr/bin/env python3
"""Checks the built programs are what we ship: 32-bit Windows executables for
i386 with ASLR and DEP on, whose headers state the oldest Windows each is
made for and which import nothing newer than that Windows; a viewer that
holds neither payload marker, and a builder that carries the viewer's exact
bytes. The GUI programs must be GUI programs; vesperin.exe is a console one.
Each GUI program must declare that it is aware of the screen's DPI (in its
manifest, or SetProcessDPIAware looked up at run time, before it
SetProcessDpiAwarenessContext for per monitor awareness); the check prints the
declaration as read back from the file, and the icon's sizes.

Each import is looked up in a table of the Windows functions the programs
may use, with the first Windows that has each as Microsoft documents it.
An import that is newer than the program's oldest Windows, or that the
table does not hold, fails the check: a new import is added to the table
with its page's "Minimum supported client" line before a program may use it.

usage: check_executables.py VIEWER_EXE BUILDER_EXE [STRONG_VIEWER_EXE [VESPERIN_EXE]]
       check_executables.py --floor WINDOWS EXE...   (headers and imports only)
       add --list to print every import with its first Windows

WINDOWS is one of 2000, XP, Vista, 7.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from pe_resources import RT_GROUP_ICON, PEImage  # noqa: E402  (the manifest and the icon)

# The Windows versions the table speaks of, and what a header says for each
# (operating-system and subsystem version alike).
WINDOWS = {"2000": (5, 0), "XP": (5, 1), "Vista": (6, 0), "7": (6, 1)}

# The oldest Windows each program runs on, which cmake/windows.cmake writes
# into its header (WINDOWS_FLOOR_LINK).
# - viewer.exe and strong_viewer.exe head every sealed file, which the
#   recipient may run years later on an old computer kept for it: Windows XP
#   (SP3, the one such a computer has), at no cost in bytes: the safe write
#   renames with MoveFileExW (win/files.cpp), which XP has.
# - builder.exe: Windows XP too. Its strong seal takes its keys from
#   BCryptGenRandom's system-preferred generator, which came with Windows 7;
#   bcrypt.dll is loaded at run time (win/random.cpp) and where that
#   generator is missing the builder refuses the strong seal by name and
#   still seals classically.
# - vesperin.exe: Windows XP, like the builder (its strong seal likewise
#   needs Windows 7's generator and says so when it is missing).
FLOORS = {"viewer.exe": "XP", "strong_viewer.exe": "XP", "builder.exe": "XP", "vesperin.exe": "XP"}
CONSOLE_PROGRAMS = {"vesperin.exe"}

API_PAGES = "https://learn.microsoft.com/windows/win32/api/"
CONSOLE_PAGES = "https://learn.microsoft.com/windows/console/"
CONSOLE_PAGE_NAMES = {"ReadConsoleW": "readconsole", "WriteConsoleW": "writeconsole"}

# The first Windows of each function, as the "Minimum supported client" line
# of its page on learn.microsoft.com gives it ("Windows 2000 Professional",
# "Windows XP", "Windows Vista", "Windows 7"), and the header its page is
# filed under: the page is API_PAGES + "<header>/nf-<header>-<function>",
# lower case, or for the console functions CONSOLE_PAGES + the function's
# name, lower case and without its W. Functions no program imports any more
# stay in the table, so that one coming back is refused with its Windows.
DOCUMENTED = {
    "kernel32.dll": {
        "GetConsoleMode": ("2000", "console"),
        "GetStdHandle": ("2000", "console"),
        "ReadConsoleW": ("2000", "console"),
        "SetConsoleMode": ("2000", "console"),
        "WriteConsoleW": ("2000", "console"),
        "GetLastError": ("XP", "errhandlingapi"),
        "SetLastError": ("XP", "errhandlingapi"),
        "SetUnhandledExceptionFilter": ("XP", "errhandlingapi"),
        "CreateDirectoryW": ("XP", "fileapi"),
        "CreateFileW": ("XP", "fileapi"),
        "DeleteFileW": ("XP", "fileapi"),
        "FindClose": ("XP", "fileapi"),
        "FindFirstFileW": ("XP", "fileapi"),
        "FindNextFileW": ("XP", "fileapi"),
        "FlushFileBuffers": ("XP", "fileapi"),
        "GetFileAttributesExW": ("XP", "fileapi"),
        "GetFileAttributesW": ("XP", "fileapi"),
        "GetFileInformationByHandle": ("XP", "fileapi"),
        "GetFileSize": ("XP", "fileapi"),
        "GetFullPathNameW": ("XP", "fileapi"),
        "GetLongPathNameW": ("XP", "fileapi"),
        "GetTempPathW": ("XP", "fileapi"),
        "ReadFile": ("XP", "fileapi"),
        "SetFilePointer": ("XP", "fileapi"),
        "WriteFile": ("XP", "fileapi"),
        "CloseHandle": ("2000", "handleapi"),
        "GetProcessHeap": ("XP", "heapapi"),
        "HeapAlloc": ("XP", "heapapi"),
        "HeapFree": ("XP", "heapapi"),
        "FreeLibrary": ("XP", "libloaderapi"),
        "GetModuleFileNameW": ("XP", "libloaderapi"),
        "GetModuleHandleA": ("XP", "libloaderapi"),
        "GetModuleHandleW": ("XP", "libloaderapi"),
        "GetProcAddress": ("XP", "libloaderapi"),
        "LoadLibraryA": ("XP", "libloaderapi"),
        "LoadLibraryW": ("XP", "libloaderapi"),
        "VirtualProtect": ("XP", "memoryapi"),
        "VirtualQuery": ("XP", "memoryapi"),
        "CreateThread": ("XP", "processthreadsapi"),
        "ExitProcess": ("XP", "processthreadsapi"),
        "GetCurrentProcess": ("XP", "processthreadsapi"),
        "GetCurrentThreadId": ("XP", "processthreadsapi"),
        "GetStartupInfoW": ("XP", "processthreadsapi"),
        "TlsAlloc": ("XP", "processthreadsapi"),
        "TlsFree": ("XP", "processthreadsapi"),
        "TlsGetValue": ("XP", "processthreadsapi"),
        "TlsSetValue": ("XP", "processthreadsapi"),
        "TerminateProcess": ("XP", "processthreadsapi"),
        "MultiByteToWideChar": ("2000", "stringapiset"),
        "WideCharToMultiByte": ("2000", "stringapiset"),
        "CreateSemaphoreW": ("XP", "synchapi"),
        "DeleteCriticalSection": ("XP", "synchapi"),
        "EnterCriticalSection": ("XP", "synchapi"),
        "InitializeCriticalSection": ("XP", "synchapi"),
        "LeaveCriticalSection": ("XP", "synchapi"),
        "ReleaseSemaphore": ("XP", "synchapi"),
        "Sleep": ("XP", "synchapi"),
        "WaitForSingleObject": ("XP", "synchapi"),
        "GetLocalTime": ("2000", "sysinfoapi"),
        "GetSystemDirectoryW": ("2000", "sysinfoapi"),
        "GetSystemTime": ("2000", "sysinfoapi"),
        "GetSystemTimeAsFileTime": ("2000", "sysinfoapi"),
        "GetTickCount": ("2000", "sysinfoapi"),
        "FileTimeToSystemTime": ("XP", "timezoneapi"),
        "GetTimeZoneInformation": ("2000", "timezoneapi"),
        "SystemTimeToTzSpecificLocalTime": ("2000", "timezoneapi"),
        "TzSpecificLocalTimeToSystemTime": ("XP", "timezoneapi"),
        "FormatMessageA": ("XP", "winbase"),
        "FormatMessageW": ("XP", "winbase"),
        "LocalFree": ("XP", "winbase"),
        "lstrlenA": ("2000", "winbase"),
        "lstrlenW": ("2000", "winbase"),
        "MoveFileExW": ("XP", "winbase"),
        "IsDBCSLeadByteEx": ("2000", "winnls"),
        "LCMapStringW": ("2000", "winnls"),
    },
    "user32.dll": {
        "CallWindowProcW": ("2000", "winuser"),
        "CreateDialogParamW": ("2000", "winuser"),
        "DestroyWindow": ("2000", "winuser"),
        "DialogBoxParamW": ("2000", "winuser"),
        "DispatchMessageW": ("2000", "winuser"),
        "EnableWindow": ("2000", "winuser"),
        "EndDialog": ("2000", "winuser"),
        "GetDlgItem": ("2000", "winuser"),
        "GetWindowLongW": ("2000", "winuser"),
        "GetWindowTextLengthW": ("2000", "winuser"),
        "GetWindowTextW": ("2000", "winuser"),
        "IsDialogMessageW": ("2000", "winuser"),
        "LoadIconW": ("2000", "winuser"),
        "MessageBoxW": ("2000", "winuser"),
        "MsgWaitForMultipleObjects": ("XP", "winuser"),
        "PeekMessageW": ("2000", "winuser"),
        "SendDlgItemMessageW": ("2000", "winuser"),
        "SendMessageW": ("2000", "winuser"),
        "SetDlgItemTextW": ("2000", "winuser"),
        "SetWindowLongW": ("2000", "winuser"),
        "SetWindowTextW": ("2000", "winuser"),
        "ShowWindow": ("2000", "winuser"),
        "TranslateMessage": ("2000", "winuser"),
        "wsprintfA": ("2000", "winuser"),
    },
    "ole32.dll": {
        "CLSIDFromProgID": ("2000", "combaseapi"),
        "CoCreateInstance": ("2000", "combaseapi"),
        "CoUninitialize": ("2000", "combaseapi"),
        "CoInitialize": ("2000", "objbase"),
        "OleRun": ("2000", "ole2"),
    },
}
# No longer imported: the safe write renamed its file through the handle
# (now MoveFileExW), the builder compared folder names ordinally (now
# LCMapStringW's upper case) and set and read its radio buttons with these
# two (now BM_SETCHECK and BM_GETCHECK; the Windows Controls pages give
# Windows Vista as the first client, beside Windows Server 2003 as the
# first server).
DOCUMENTED["kernel32.dll"].update({
    "SetFileInformationByHandle": ("Vista", "fileapi"),
    "CompareStringOrdinal": ("Vista", "stringapiset"),
})
DOCUMENTED["user32.dll"].update({
    "CheckRadioButton": ("Vista", "winuser"),
    "IsDlgButtonChecked": ("Vista", "winuser"),
})
DOCUMENTED["bcrypt.dll"] = {
    # Looked up at run time, never imported (win/random.cpp): the page says
    # Windows Vista for the function, and of BCRYPT_USE_SYSTEM_PREFERRED_RNG,
    # the generator the strong seal asks for, "Windows Vista: This flag is
    # not supported", so it takes Windows 7.
    "BCryptGenRandom": ("Vista", "bcrypt"),
}
DOCUMENTED["advapi32.dll"] = {
    # The builder remembers, per Windows user, the public keys of the
    # recovery keys its user made or accepted (builder/known_keys.cpp).
    "RegCloseKey": ("2000", "winreg"),
    "RegCreateKeyExW": ("2000", "winreg"),
    "RegOpenKeyExW": ("2000", "winreg"),
    "RegQueryValueExW": ("2000", "winreg"),
    "RegSetValueExW": ("2000", "winreg"),
}
DOCUMENTED["comdlg32.dll"] = {
    # The builder's open dialog for a letter's files (builder/sealing_dialog.cpp).
    "CommDlgExtendedError": ("2000", "commdlg"),
    "GetOpenFileNameW": ("2000", "commdlg"),
}
DOCUMENTED["shell32.dll"] = {
    # Files dropped on the builder's sealing dialog.
    "DragAcceptFiles": ("XP", "shellapi"),
    "DragFinish": ("XP", "shellapi"),
    "DragQueryFileW": ("XP", "shellapi"),
}
DOCUMENTED["comctl32.dll"] = {
    # The page's client line says Windows Vista beside Windows Server 2003
    # for the server, as the Windows Controls pages do, but its DLL line
    # says "Comctl32.dll (version 4.70 or later)", and Common Control
    # Versions (learn.microsoft.com/windows/win32/controls/common-control-versions)
    # names version 5.81 as the one distributed with Internet Explorer 6,
    # which Windows XP includes: XP has it.
    "InitCommonControlsEx": ("XP", "commctrl"),
}

# Functions whose pages name no minimum client, with what the table takes
# for them and why.
UNDATED = {
    # OLE Automation's string and variant basics: the pages of SysAllocString,
    # SysStringLen, VariantClear and VariantInit (API_PAGES + "oleauto/...")
    # list header, library and DLL only. oleaut32.dll with them is part of
    # every 32-bit Windows, as OLE Automation 2 has been since Windows NT 3.51
    # and 95.
    "oleaut32.dll": ({"SysAllocString", "SysStringLen", "VariantClear", "VariantInit"}, "2000"),
    # The C library of Windows itself, which MinGW links against: "msvcrt.dll
    # is now a 'known DLL', that is, a system component owned and built by
    # Windows" (learn.microsoft.com/cpp/c-runtime-library/crt-library-features).
    # Its pages give no Windows. Windows XP's msvcrt.dll is version 7.0, and
    # mingw-w64's import list (mingw-w64-crt/lib32/msvcrt.def.in) files each
    # name here among the exports of version 6.10 and earlier (_fstat64 among
    # those 6.10 added).
    "msvcrt.dll": ({
        "__mb_cur_max", "__p__commode", "__p__fmode", "__p__wcmdln", "__set_app_type", "__setusermatherr",
        "__wgetmainargs", "__winitenv", "_amsg_exit", "_cexit", "_close", "_errno", "_fdopen", "_filelengthi64",
        "_fileno", "_fstat64", "_initterm", "_iob", "_lseeki64", "_onexit", "_read", "_stat", "_wfopen", "_write",
        "abort", "atoi", "calloc", "exit", "fclose", "fflush", "fgetpos", "fopen", "fprintf", "fputc", "fputs",
        "fread", "free", "fsetpos", "fwrite", "getc", "getenv", "getwc", "islower", "isspace", "isupper",
        "iswctype", "localeconv", "malloc", "memchr", "memcmp", "memcpy", "memmove", "memset", "putc", "putwc",
        "realloc", "setlocale", "setvbuf", "signal", "strchr", "strcmp", "strcoll", "strerror", "strftime",
        "strlen", "strncmp", "strstr", "strxfrm", "towlower", "towupper", "ungetc", "ungetwc", "vfprintf",
        "wcscoll", "wcsftime", "wcslen", "wcsxfrm"}, "XP"),
}

IMAGE_FILE_MACHINE_I386 = 0x14C
DYNAMIC_BASE, NX_COMPAT = 0x40, 0x100
PE32_MAGIC = 0x10B
SUBSYSTEM_WINDOWS_GUI, SUBSYSTEM_WINDOWS_CUI = 2, 3


def first_windows(dll, function):
    """(first Windows, where that is said) of an import, or None when the
    table does not hold it."""
    entry = DOCUMENTED.get(dll, {}).get(function)
    if entry is not None:
        windows, header = entry
        if header == "console":
            return windows, CONSOLE_PAGES + CONSOLE_PAGE_NAMES.get(function, function.lower())
        return windows, f"{API_PAGES}{header}/nf-{header}-{function.lower()}"
    names, windows = UNDATED.get(dll, (set(), None))
    if function in names:
        return windows, f"no minimum on its page (see UNDATED for {dll})"
    return None


class Image:
    """What the check reads from a PE file: machine, kind, header versions,
    DLL characteristics and imports ((dll in lower case, function) pairs)."""

    def __init__(self, data):
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.machine, sections = struct.unpack_from("<HH", data, pe + 4)
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
        import_rva = struct.unpack_from("<I", data, optional + 104)[0]
        table = []
        for i in range(sections):
            entry = optional + optional_size + 40 * i
            virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, entry + 8)
            table.append((address, max(virtual_size, raw_size), raw))

        def offset(rva):
            for address, size, raw in table:
                if address <= rva < address + size:
                    return rva - address + raw
            raise ValueError("rva %#x outside every section" % rva)

        def name_at(rva):
            start = offset(rva)
            return data[start:data.index(b"\0", start)].decode("ascii")

        self.dlls = []
        self.imports = []
        descriptor = offset(import_rva)
        while True:
            lookup, _, _, dll_name, address_table = struct.unpack_from("<IIIII", data, descriptor)
            if (lookup, dll_name, address_table) == (0, 0, 0):
                break
            dll = name_at(dll_name)
            self.dlls.append(dll)
            thunk = offset(lookup or address_table)
            while True:
                value = struct.unpack_from("<I", data, thunk)[0]
                if value == 0:
                    break
                # An import by ordinal has no name the table could hold.
                function = "#%d" % (value & 0xFFFF) if value & 0x80000000 else name_at(value + 2)
                self.imports.append((dll.lower(), function))
                thunk += 4
            descriptor += 20


def version_text(version):
    return "%d.%d" % version


def check_program(path, image, floor, gui, listing):
    """The problems of one program against its oldest Windows."""
    name = os.path.basename(path)
    problems = []
    if image.machine != IMAGE_FILE_MACHINE_I386 or image.magic != PE32_MAGIC:
        problems.append("%s is not a PE32 i386 image" % name)
    if image.dll_characteristics & (DYNAMIC_BASE | NX_COMPAT) != DYNAMIC_BASE | NX_COMPAT:
        problems.append("%s lacks ASLR or DEP (DllCharacteristics %#x)" % (name, image.dll_characteristics))
    if gui is not None:
        wanted = SUBSYSTEM_WINDOWS_GUI if gui else SUBSYSTEM_WINDOWS_CUI
        if image.subsystem != wanted:
            problems.append("%s is not a %s program (subsystem %d)" % (name, "GUI" if gui else "console",
                                                                     image.subsystem))
    stated = WINDOWS[floor]
    for what, version in (("operating-system", image.os_version), ("subsystem", image.subsystem_version)):
        if version != stated:
            problems.append("%s's header states %s version %s, not %s for Windows %s" %
                            (name, what, version_text(version), version_text(stated), floor))
    newest = "2000"
    for dll, function in image.imports:
        found = first_windows(dll, function)
        if found is None:
            problems.append("%s imports %s!%s, which the table of Windows functions does not hold: add it with "
                            "the first Windows its Microsoft page gives" % (name, dll, function))
            continue
        windows, source = found
        if WINDOWS[windows] > WINDOWS[newest]:
            newest = windows
        if WINDOWS[windows] > stated:
            problems.append("%s imports %s!%s, first in Windows %s (%s), newer than Windows %s, the oldest it "
                            "is made for" % (name, dll, function, windows, source, floor))
        if listing:
            print("  %-13s %-33s Windows %-5s %s" % (dll, function, windows, source))
    print("%s: for Windows %s and later (header %s): %d imports from %s, the newest of them from Windows %s" %
          (name, floor, version_text(image.os_version), len(image.imports), ", ".join(image.dlls), newest))
    return problems


def dpi_declaration(data, image):
    """How a GUI program declares its DPI awareness, as read back from its
    file: its manifest's settings, or the lookup of SetProcessDPIAware in
    user32 (GetProcAddress imported, the name held); None without either."""
    resources = PEImage(data)
    manifest = resources.manifest(1) if (24, 1) in resources.resources() else None
    if manifest is not None:
        settings = {element.tag.rsplit("}", 1)[-1]: (element.text or "").strip()
                    for element in ET.fromstring(manifest).iter()}
        declared = ["%s %s" % (name, settings[name]) for name in ("dpiAware", "dpiAwareness") if name in settings]
        if declared:
            return "manifest: " + ", ".join(declared)
    if ("kernel32.dll", "GetProcAddress") in image.imports and b"SetProcessDPIAware\0" in data:
        if b"SetProcessDpiAwarenessContext\0" in data:
            return "SetProcessDpiAwarenessContext (per monitor, version 2), else SetProcessDPIAware, looked up in user32 at run time"
        return "SetProcessDPIAware, looked up in user32 at run time"
    return None


def icon_sizes(data):
    """The sizes of the program's icon, as "16, 32 px (4 bits)" and the like."""
    resources = PEImage(data)
    groups = [name for rtype, name in resources.resources() if rtype == RT_GROUP_ICON]
    if not groups:
        return "none"
    kinds = {}
    for icon in resources.icon_group(groups[0]):
        kind = "PNG" if icon.png_header() else "%d bits" % icon.bit_count
        kinds.setdefault(kind, []).append(str(icon.width))
    return "; ".join("%s px (%s)" % (", ".join(sizes), kind) for kind, sizes in kinds.items())


def check_gui_resources(name, data, image):
    declared = dpi_declaration(data, image)
    print("  DPI awareness: %s; icon: %s" % (declared or "none declared", icon_sizes(data)))
    if declared is None:
        return ["%s declares no DPI awareness: Windows would stretch its windows from 96 DPI, blurred" % name]
    return []


def main(argv):
    listing = "--list" in argv
    argv = [a for a in argv if a != "--list"]
    problems = []
    if argv[:1] == ["--floor"]:
        if len(argv) < 3 or argv[1] not in WINDOWS:
            print(__doc__, file=sys.stderr)
            return 64
        for path in argv[2:]:
            problems += check_program(path, Image(open(path, "rb").read()), argv[1], None, listing)
    else:
        if len(argv) < 2:
            print(__doc__, file=sys.stderr)
            return 64
        blobs = {}
        for path in argv:
            name = os.path.basename(path)
            data = open(path, "rb").read()
            blobs[name] = data
            if name not in FLOORS:
                problems.append("%s: no oldest Windows is known for this program (FLOORS)" % name)
                continue
            image = Image(data)
            problems += check_program(path, image, FLOORS[name], name not in CONSOLE_PROGRAMS, listing)
            if name not in CONSOLE_PROGRAMS:
                problems += check_gui_resources(name, data, image)
        viewer, builder = blobs.get("viewer.exe"), blobs.get("builder.exe")
        if viewer is None or builder is None:
            problems.append("the viewer and the builder are both needed")
        else:
            for marker in (b"@AAA", b"@###"):
                if marker in viewer:
                    problems.append("the viewer holds the payload marker %r" % marker)
            if viewer not in builder:
                problems.append("the builder does not carry the viewer's exact bytes")
    for p in problems:
        print("check_executables: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
