#!/usr/bin/env python3
"""The layers check on small trees of its own: an include that runs against
LAYERS fails it in either form, quoted or in angle brackets, and what the
rules allow (or what is no folder of the tree) passes."""

import subprocess
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parent.parent / "check-layers.sh"

LAYERS = """\
platform:
common: platform
sim: common platform
Twl-Api: common platform | sim
"""

# Every folder holds a source, so each is a root of the tree.
BASE = {
    "platform/core.h": "#pragma once\n",
    "common/record.h": '#pragma once\n#include "platform/core.h"\n',
    "sim/printer.h": "#pragma once\n",
    "Twl-Api/api.cpp": '#include "common/record.h"\n',
}

# (what, file, include line, the violation's text or None when it passes)
CASES = [
    ("quoted simulated printer in product code", "Twl-Api/io.cpp",
     '#include "sim/printer.h"', "product code does not include the simulated printer"),
    ("simulated printer in angle brackets", "Twl-Api/io.cpp",
     "#include <sim/printer.h>", "product code does not include the simulated printer"),
    ("angle brackets with spaces", "Twl-Api/io.h",
     "  #  include   <sim/printer.h>", "product code does not include the simulated printer"),
    ("a folder above its layer, in angle brackets", "platform/file.cpp",
     "#include <common/record.h>", "platform may not include common/ (LAYERS)"),
    ("a test helper in product code, in angle brackets", "common/file.cpp",
     "#include <platform/testing/root.h>", "product code does not include test helpers"),
    ("a test's own root in angle brackets", "Twl-Api/tests/io_test.cpp",
     "#include <sim/printer.h>", None),
    ("an allowed folder in angle brackets", "Twl-Api/io.cpp", "#include <common/record.h>", None),
    ("system and library headers", "Twl-Api/io.cpp",
     "#include <vector>\n#include <gtest/gtest.h>\n#include <sys/types.h>", None),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as tree:
        root = Path(tree)
        (root / "LAYERS").write_text(LAYERS)
        for name, text in {**BASE, **files}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        result = subprocess.run(["bash", str(CHECK), str(root)], capture_output=True, text=True, timeout=60)
        return result.returncode, result.stdout + result.stderr


class CheckLayersTest(unittest.TestCase):
    def test_the_base_tree_passes(self):
        self.assertEqual(run_check({}), (0, ""))

    def test_includes_against_the_rules(self):
        for what, file, include, violation in CASES:
            with self.subTest(what):
                status, output = run_check({file: include + "\n"})
                if violation is None:
                    self.assertEqual((status, output), (0, ""))
                else:
                    self.assertEqual(status, 1, output)
                    self.assertIn(f"{file}:1: ", output)
                    self.assertIn(violation, output)


if __name__ == "__main__":
    unittest.main()
