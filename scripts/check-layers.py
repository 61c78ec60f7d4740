#!/usr/bin/env python3
"""Holds every #include of src/, tools/ and engines/ to src/layers.txt.

A file may include headers of its own folder and of the folders its folder's line names; a
portable file (no "_win" in its name) includes neither <windows.h> nor a "_win" header. Prints
every include that breaks a rule as file:line and exits with 1 when there is one.
Usage: check-layers.py [source root]"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
WINDOWS_HEADERS = {'windows.h', 'wininet.h', 'winternl.h', 'shlobj.h', 'commctrl.h', 'bcrypt.h',
                   'psapi.h', 'tlhelp32.h', 'shellapi.h', 'richedit.h', 'objbase.h'}


def read_layers(path):
    """{folder: the set of folders it may include, its own among them}."""
    allowed = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            match = re.fullmatch(r'([a-z/]+):\s*([a-z/ ]*)', line)
            if not match:
                sys.exit(f'{path}:{number}: not "folder: folders below it": {line}')
            folder, below = match.group(1), match.group(2).split()
            for name in below:
                if name not in allowed:
                    sys.exit(f'{path}:{number}: {folder} names {name}, which is not above it')
            allowed[folder] = set(below) | {folder}
    return allowed


def folder_of(relative, folders):
    """The listed folder a file belongs to: its folder under src/, or the tools/ or engines/
    folder it is in; None for a file no line covers."""
    parts = relative.split('/')
    if parts[0] == 'src' and len(parts) > 2:
        return parts[1] if parts[1] in folders else None
    if parts[0] in ('tools', 'engines') and len(parts) > 2:
        name = '/'.join(parts[:2])
        return name if name in folders else None
    return None


def include_folder(header, folders):
    """The listed folder a quoted include names ("base/text.h" -> base, "engines/msi/x.h" ->
    engines/msi); None for one of the including file's own folder given without a folder
    (tools/ does that) or another tree."""
    parts = header.split('/')
    if len(parts) > 2 and '/'.join(parts[:2]) in folders:
        return '/'.join(parts[:2])
    return parts[0] if len(parts) > 1 and parts[0] in folders else None


def check(root):
    allowed = read_layers(os.path.join(root, 'src', 'layers.txt'))
    problems = []
    for top in ('src', 'tools', 'engines'):
        for directory, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(('.h', '.cpp', '.c')):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                folder = folder_of(relative, allowed)
                if folder is None:
                    problems.append(f'{relative}: in no folder of src/layers.txt')
                    continue
                portable = '_win' not in os.path.splitext(name)[0]
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        kind, header = match.groups()
                        where = f'{relative}:{number}'
                        if portable and (header.lower() in WINDOWS_HEADERS or
                                         (kind == '"' and header.endswith('_win.h'))):
                            problems.append(f'{where}: portable file includes {header}')
                        if kind != '"':
                            continue
                        target = include_folder(header, allowed)
                        if target is not None and target not in allowed[folder]:
                            problems.append(f'{where}: {folder} may not include {header} '
                                            f'({target} is not below it in src/layers.txt)')
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    problems = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
