#!/usr/bin/env python3
"""Points a linked stub image's load-configuration directory at its `_load_config_used` object.

The stub carries a load configuration whose DependentLoadFlags tell the system to resolve the
imports from the system folder only. Our linker keeps the object but leaves the header's
load-configuration directory empty, so the system would never read it. This step takes the
object's address from the linker's map file, checks that the bytes there are that object (its
declared size and the flags), and writes the directory entry. check-stub-imports.py then reads
the flags back through the header, as the system does.

usage: set-load-config.py IMAGE MAPFILE
"""
import re
import struct
import sys

LOAD_CONFIG_DIRECTORY = 10
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800


def symbol_address(map_text):
    # The map shows the C name; x86 symbols carry one more leading underscore in the object.
    match = re.search(r"^\s+0x([0-9a-fA-F]+)\s+_{1,2}load_config_used\s*$", map_text, re.M)
    if not match:
        sys.exit("the map file names no _load_config_used")
    return int(match.group(1), 16)


def main(path, map_path):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: no PE header")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    wide = struct.unpack_from("<H", data, opt)[0] == 0x20B
    image_base = struct.unpack_from("<Q", data, opt + 24)[0] if wide else \
        struct.unpack_from("<I", data, opt + 28)[0]
    dirs = opt + (112 if wide else 96)
    rva = symbol_address(open(map_path, encoding="latin-1").read()) - image_base

    at = None
    for i in range(sections):
        vsize, vaddr, rsize, roff = struct.unpack_from("<IIII", data, opt + opt_size + 40 * i + 8)
        if vaddr <= rva < vaddr + min(vsize, rsize):
            at = rva - vaddr + roff
    if at is None:
        sys.exit(f"{path}: the load configuration at {rva:#x} lies in no section's file data")
    declared = struct.unpack_from("<I", data, at)[0]
    field = 0x4E if wide else 0x36
    if declared < field + 2 or \
            struct.unpack_from("<H", data, at + field)[0] != LOAD_LIBRARY_SEARCH_SYSTEM32:
        sys.exit(f"{path}: the bytes at {rva:#x} are not the stub's load configuration")
    struct.pack_into("<II", data, dirs + 8 * LOAD_CONFIG_DIRECTORY, rva, declared)
    open(path, "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
