#!/usr/bin/env python3
"""Fails when the C++ runtime's exception machinery came into a linked stub.

The stub has no exception support (see stub/runtime_errors_win.cpp). A runtime piece that throws
or catches (a nothrow operator new, an aligned one, a stream) pulls the unwinder and the exception
objects back in, 30 KB on x86, without a word from the linker: this check, run after every stub
link, names the piece and the symbol that brought it.
  check-stub-runtime.py LINK_MAP
"""
import re
import sys

# Archive members of the runtime that exist only to raise, catch or unwind exceptions.
MACHINERY = re.compile(r"lib(gcc_eh\.a\(|stdc\+\+\.a\((eh_[a-z_]+|new_opnt|new_opvnt)\.o\))")


def main(map_path):
    lines = open(map_path, encoding="utf-8", errors="replace").read().splitlines()
    found = []
    for i, line in enumerate(lines):
        if line.startswith(("Discarded input sections", "Memory Configuration")):
            break
        if line.startswith(" ") or not MACHINERY.search(line):
            continue
        # The member, then what referred to it: on the same line or, for long names, the next.
        member, _, why = line.partition(" ")
        if not why.strip() and i + 1 < len(lines):
            why = lines[i + 1]
        found.append(f"  {member.split('/')[-1]}, for {why.strip()}")
    if found:
        sys.exit(f"{map_path}: the stub links the C++ runtime's exception machinery:\n"
                 + "\n".join(found))


if __name__ == "__main__":
    main(sys.argv[1])
