"""Cases of scripts/check-layers.py on small trees of its own."""
import importlib.machinery
import os
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The script's file name has a dash, so it is loaded by its path.
LOADER = importlib.machinery.SourceFileLoader(
    'check_layers', os.path.join(HERE, '..', '..', 'scripts', 'check-layers.py'))
check_layers = types.ModuleType(LOADER.name)
LOADER.exec_module(check_layers)

LAYERS = """# lowest first
base:
win: base
setup: base win
tools/pack: base
engines/msi: base setup
"""


class CheckLayers(unittest.TestCase):
    def tree(self, files, layers=LAYERS):
        root = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__('shutil').rmtree(root))
        for path, text in {'src/layers.txt': layers, **files}.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        return root

    def test_allowed_includes_pass(self):
        root = self.tree({
            'src/base/text.h': '#include <string>\n',
            'src/win/files_win.cpp': '#include <windows.h>\n#include "base/text.h"\n',
            'src/setup/run_win.cpp': '#include "setup/run.h"\n#include "win/files_win.h"\n',
            'tools/pack/main.cpp': '#include "manifest.h"\n#include "base/text.h"\n',
            'engines/msi/msi_win.cpp': '#include "engines/msi/msi.h"\n#include "setup/run.h"\n',
        })
        self.assertEqual(check_layers.check(root), [])

    def test_each_broken_rule_is_named_with_file_and_line(self):
        cases = [
            ('src/base/text_win.cpp', '#include "base/text.h"\n#include "win/files_win.h"\n',
             'src/base/text_win.cpp:2: base may not include win/files_win.h'),
            ('src/win/files_win.cpp', '#include "setup/run.h"\n',
             'src/win/files_win.cpp:1: win may not include setup/run.h'),
            ('tools/pack/main.cpp', '  #  include "setup/run.h"\n',
             'tools/pack/main.cpp:1: tools/pack may not include setup/run.h'),
            ('src/setup/run.cpp', '#include <windows.h>\n',
             'src/setup/run.cpp:1: portable file includes windows.h'),
            ('src/setup/run.h', '#include "win/files_win.h"\n',
             'src/setup/run.h:1: portable file includes win/files_win.h'),
            ('src/other/x.cpp', '\n', 'src/other/x.cpp: in no folder of src/layers.txt'),
            ('src/setup/run_win.cpp', '#include "engines/msi/msi.h"\n',
             'src/setup/run_win.cpp:1: setup may not include engines/msi/msi.h'),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                problems = check_layers.check(self.tree({path: text}))
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(expected), problems[0])

    def test_a_folder_may_name_only_folders_below_it(self):
        root = self.tree({}, layers='base: win\nwin: base\n')
        with self.assertRaises(SystemExit) as raised:
            check_layers.check(root)
        self.assertIn('base names win, which is not above it', str(raised.exception))


if __name__ == '__main__':
    unittest.main()
