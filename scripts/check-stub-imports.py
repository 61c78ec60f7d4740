#!/usr/bin/env python3
"""Fails when a linked stub image could load a library from the folder it was started from.

The stub is started on bare machines, from a download or a CD: a library that it would take from
a DLL beside it (zlib, the C++ runtime, pthreads) must be linked in instead. It also runs with
administrator rights from folders other programs can write to, so it may import only libraries
the system always maps from its own set of known libraries (and the common controls, which the
manifest binds to the system's side-by-side copy), and its load configuration must tell the
system to resolve its imports from the system folder only (DependentLoadFlags). Wine ignores that
flag, so this check is where it is proven.
"""
import struct
import sys

# Known libraries of every supported system, plus comctl32 (bound by the manifest).
SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
               "ole32.dll", "shell32.dll", "user32.dll"}

LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
LOAD_CONFIG_DIRECTORY = 10


class Image:
    def __init__(self, data):
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        opt_size = struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        self.wide = struct.unpack_from("<H", data, opt)[0] == 0x20B
        self.dirs = opt + (112 if self.wide else 96)
        # virtual size, virtual address, raw size, raw offset of every section
        self.table = [struct.unpack_from("<IIII", data, opt + opt_size + 40 * i + 8)
                      for i in range(sections)]

    def offset(self, rva):
        for vsize, vaddr, rsize, roff in self.table:
            if vaddr <= rva < vaddr + max(vsize, rsize):
                return rva - vaddr + roff
        raise ValueError(f"address {rva:#x} is in no section")

    def directory(self, data, index):
        return struct.unpack_from("<II", data, self.dirs + 8 * index)


def dependent_load_flags(data):
    """The load configuration's DependentLoadFlags, or None when the image declares none."""
    image = Image(data)
    rva, size = image.directory(data, LOAD_CONFIG_DIRECTORY)
    if rva == 0 or size == 0:
        return None
    at = image.offset(rva)
    field = 0x4E if image.wide else 0x36
    declared = struct.unpack_from("<I", data, at)[0]
    if declared < field + 2:
        return None
    return struct.unpack_from("<H", data, at + field)[0]


def imported_dlls(data):
    image = Image(data)
    import_rva = image.directory(data, 1)[0]
    offset = image.offset
    names = []
    entry = offset(import_rva) if import_rva else None
    while entry is not None:
        name_rva = struct.unpack_from("<I", data, entry + 12)[0]
        if name_rva == 0:
            break
        at = offset(name_rva)
        names.append(data[at:data.index(b"\0", at)].decode("ascii"))
        entry += 20
    return names


def main(path):
    data = open(path, "rb").read()
    names = imported_dlls(data)
    foreign = [n for n in names if n.lower() not in SYSTEM_DLLS]
    if foreign:
        sys.exit(f"{path}: imports {', '.join(foreign)}, which is not a known system library")
    flags = dependent_load_flags(data)
    if flags != LOAD_LIBRARY_SEARCH_SYSTEM32:
        shown = "no load configuration" if flags is None else f"DependentLoadFlags {flags:#x}"
        sys.exit(f"{path}: {shown}; its imports must come from the system folder only")


if __name__ == "__main__":
    main(sys.argv[1])
