"""The installed program: `cmake --install` into a fresh prefix, then the program started from there
by a user with an empty home folder, on a display of the test's own.

    python3 installed_program_test.py BUILD_DIR
"""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop  # noqa: E402
from program import Program, icon_file_image, icon_images, same_icon  # noqa: E402

BUILD_DIR = None


class InstalledProgram(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="qv-installed-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.prefix = os.path.join(self.scratch, "prefix")
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", self.prefix], capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_layout_holds_the_program_the_driver_the_resources_and_a_desktop_entry(self):
        program_dir = os.path.join(self.prefix, "lib", "quarvel-visualizer")
        program = os.path.join(program_dir, "quarvel-visualizer")
        self.assertTrue(os.access(program, os.X_OK))
        self.assertEqual(os.path.realpath(os.path.join(self.prefix, "bin", "quarvel-visualizer")),
                         os.path.realpath(program))
        for resource in ("icon.ico", "about_content.html"):
            self.assertTrue(os.path.isfile(os.path.join(program_dir, "quarvel_visualizer", "resources", resource)),
                            resource)
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "lib", "libquarvel_access_odbc.so")))

        entries = os.listdir(os.path.join(self.prefix, "share", "applications"))
        self.assertEqual(entries, ["corvath.quarvel.3d.v1.0.3.desktop"])
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.prefix, "share", "applications", entries[0]), encoding="utf-8")
        desktop_entry = entry["Desktop Entry"]
        self.assertEqual(desktop_entry["Name"], "QUARVEL 3D Visualizer")
        self.assertEqual(os.path.realpath(desktop_entry["Exec"]), os.path.realpath(program))
        self.assertTrue(os.path.isfile(desktop_entry["Icon"]), desktop_entry["Icon"])

    def test_the_installed_program_opens_its_window_with_its_icon_and_ends_well_when_closed(self):
        home = os.path.join(self.scratch, "home")
        os.makedirs(home)
        with Desktop(home) as desktop:
            program = Program(desktop, os.path.join(self.prefix, "bin", "quarvel-visualizer"))
            self.addCleanup(program.stop)
            window = program.wait_for_main_window()

            icon = os.path.join(self.prefix, "lib", "quarvel-visualizer", "quarvel_visualizer", "resources",
                                "icon.ico")
            width, height, expected = icon_file_image(icon)
            shown = icon_images(desktop.property(window, "_NET_WM_ICON", raw=True))
            self.assertIn((width, height), list(shown), "the window's icon has no image of the icon file's size")
            self.assertTrue(same_icon(shown[(width, height)], expected), "the window shows another icon")

            desktop.close_window(window)
            self.assertEqual(program.wait_for_exit(), 0, program.output())


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
