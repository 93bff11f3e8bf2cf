"""The program under test, started as a user starts it, and what it leaves in the user's folder."""

import json
import os
import subprocess
import tempfile

from desktop import DEADLINE, DesktopError, wait_until

TITLE = "QUARVEL 3D Visualizer"

# Run by root, the program would write where the file modes forbid it; a user's program cannot.
_AS_A_USER = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search"] if os.geteuid() == 0 else []


class Program:
    """One run of the program on a desktop, with its own output files."""

    def __init__(self, desktop, executable, environment=None):
        self.desktop = desktop
        self._output = tempfile.TemporaryFile()
        self._process = subprocess.Popen([*_AS_A_USER, str(executable)], env=desktop.environment(**(environment or {})),
                                         stdout=self._output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.window = None

    def wait_for_main_window(self, deadline=DEADLINE):
        # A program that ends during its start shows no window: no point in waiting the deadline out.
        def shown_or_ended():
            if not self.is_running():
                raise DesktopError(f"the program ended with status {self._process.returncode} while waiting for its "
                                   f"window; its output:\n{self.output()}")
            return self.desktop.find_windows(TITLE)

        wait_until(shown_or_ended, f'window "{TITLE}"', deadline)
        self.window = self.desktop.wait_for_window(TITLE, deadline)
        return self.window

    def wait_for_exit(self, deadline=DEADLINE):
        try:
            return self._process.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise DesktopError(f"the program did not end within {deadline} s; its output:\n{self.output()}")

    @property
    def pid(self):
        return self._process.pid

    def is_running(self):
        return self._process.poll() is None

    def output(self):
        self._output.seek(0)
        return self._output.read().decode(errors="replace")

    def stop(self):
        """Ends a run that a failed test left behind."""
        if self.is_running():
            self._process.kill()
            self._process.wait()
        self._output.close()


class UserFolder:
    """The per-user data folder of a HOME: the settings file and the log."""

    def __init__(self, home):
        self.folder = os.path.join(str(home), ".quarvel_visualizer")
        self.settings_file = os.path.join(self.folder, "config.json")
        self.log_file = os.path.join(self.folder, "app.log")

    def settings_text(self):
        with open(self.settings_file, encoding="utf-8") as f:
            return f.read()

    def settings(self):
        return json.loads(self.settings_text())

    def log_messages(self):
        """The message of every line of app.log: what follows the time stamp, logger and level."""
        try:
            with open(self.log_file, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [line.split(" - ", 3)[3] for line in lines if line.count(" - ") >= 3]

    def wait_for_log(self, message, deadline=DEADLINE, count=1):
        """Waits until app.log holds `message` as a whole message at least `count` times."""
        wait_until(lambda: self.log_messages().count(message) >= count, f'"{message}" in app.log', deadline)


def icon_images(property_text):
    """The images of an _NET_WM_ICON property as xprop prints it in 32c form: a map from
    (width, height) to the list of ARGB cardinals."""
    _, _, values = property_text.partition("=")
    numbers = [int(v) for v in values.replace(",", " ").split()]
    images = {}
    position = 0
    while position + 2 <= len(numbers):
        width, height = numbers[position], numbers[position + 1]
        position += 2
        images[(width, height)] = numbers[position:position + width * height]
        position += width * height
    return images


def icon_file_image(path):
    """The first image of an icon file as (width, height, ARGB cardinals), read by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h\n", f"{path}[0]"], capture_output=True, check=True,
                          text=True, timeout=DEADLINE).stdout.split()
    width, height = int(size[0]), int(size[1])
    rgba = subprocess.run(["convert", f"{path}[0]", "-depth", "8", "rgba:-"], capture_output=True,
                          check=True, timeout=DEADLINE).stdout
    pixels = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2] for i in range(0, len(rgba), 4)]
    return width, height, pixels


def same_icon(shown, expected, tolerance=3):
    """Whether two ARGB pixel lists show the same picture: equal alpha, and equal colour where a pixel
    is not transparent, within the rounding of premultiplied alpha."""
    if len(shown) != len(expected):
        return False
    for a, b in zip(shown, expected):
        channels_a = [(a >> shift) & 0xFF for shift in (24, 16, 8, 0)]
        channels_b = [(b >> shift) & 0xFF for shift in (24, 16, 8, 0)]
        if abs(channels_a[0] - channels_b[0]) > tolerance:
            return False
        if channels_b[0] and any(abs(x - y) > tolerance for x, y in zip(channels_a[1:], channels_b[1:])):
            return False
    return True
