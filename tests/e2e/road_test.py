"""The program as a user meets it, driven from outside its process with the keyboard and the mouse
alone, on a display of the test's own: first start, opening a database of the user's own, bids,
pages and the 3D view, the four exports read back by outside readers, a commit of the takeoff
application followed on screen, the preferences kept over a restart, and the bad inputs a user
gives it.

    python3 road_test.py BUILD_DIR SOURCE_DIR

The takeoff application's companion service is played by the event signaller on the real event
names, which the program watches: ctest runs it through tests/run-sealed, with a /dev/shm of its
own, so that no other program or test on the machine sees those events or takes their signals.
"""

import copy
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import screen  # noqa: E402
from desktop import DEADLINE, Desktop, DesktopError, wait_until  # noqa: E402
from program import Program, UserFolder  # noqa: E402

BUILD_DIR = None
SOURCE_DIR = None

DEFAULT_SETTINGS = '{\n  "show_outlines": true,\n  "color_mode": "Solid Grayscale",\n  "file_entries": []\n}'

# What a scene of the sample's first page covers of the viewer at least, in pixels that are not
# the viewer's background; an empty viewer has none.
MESH_PIXELS = 20000
# How many pixels of one condition's fill colour show that the colour is drawn: the first page's
# piers stand below its slab, and one shows through the slab's hole.
COLOUR_PIXELS = 200

# How an update check's last line in the log begins, whichever way the check ends.
UPDATE_CHECK_ENDS = ("Failed to check for updates: ", "Server response missing version information",
                     "Update available: ", "Application is up to date ", "Error checking for updates: ")

# The sample's conditions on its first page, as 0x00BBGGRR fill colours.
SLAB = 101
PIER = 103


def fill_colour(value):
    return value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF


class Menus:
    """The menu bar, driven as the keyboard reaches it: a click on "File" at the bar's left end
    opens the menu without a current entry; Down moves over the enabled entries only; Right opens
    the current entry's submenu at its first entry, or the next menu when the entry has none.

    Each key waits for what it does before the next is pressed, so that a key that the menu never
    got shows as the failure it is, and not as a wrong entry chosen later."""

    FILE = ["Open...", "Refresh Database", "Close", "Export", "Exit"]
    EXPORT = {"obj": "To .obj File", "dxf": "To .dxf File", "fbx": "To .fbx File", "html": "To .html File"}

    # How long a click on "File" may take to open the menu before the user clicks once more: long
    # enough for a loaded machine to draw the window, since a second click on an open menu's title
    # closes it again.
    CLICK_AGAIN_AFTER = 20.0

    def __init__(self, desktop, window, pid):
        self.desktop = desktop
        self.window = window
        self.pid = pid
        self._menu = None
        self._picture = None

    def _open_menus(self):
        return self.desktop.popups_of(self.pid)

    def _open_file_menu(self):
        wait_until(lambda: not self._open_menus(), "the menus of the last choice to close")
        # The keys go where the keyboard is: to the main window, once a dialog or box before it has
        # gone and the window manager has handed the keyboard back.
        wait_until(lambda: self.desktop.active_window() == self.window, "the main window to have the keyboard")
        x, y, _, _ = self.desktop.geometry(self.window)
        end = time.monotonic() + DEADLINE
        while True:
            self.desktop.click(x + 16, y + 10)
            try:
                menus = wait_until(self._open_menus, 'the "File" menu', deadline=self.CLICK_AGAIN_AFTER)
                break
            except DesktopError:
                # A click that reaches a window busy drawing is now and then lost; a user clicks again.
                if time.monotonic() > end:
                    raise DesktopError(f'the "File" menu did not open within {DEADLINE} s of clicks')
                sys.stderr.write('road: clicked "File" again\n')
        self._show(next(iter(menus)))

    def _show(self, menu):
        self._menu = menu
        self._picture = self.desktop.picture_at_rest(menu)

    def _press(self, key):
        """Presses `key` in the open menu, then waits for its effect: every menu closed (Return), a
        menu or submenu opened (Right), or the current entry moved (Down)."""
        before = self._open_menus()
        self.desktop.key(key)
        if key == "Return":
            wait_until(lambda: not self._open_menus(), "the menus to close on Return")
        elif key == "Right":
            self._show(next(iter(wait_until(lambda: self._open_menus() - before, "a menu to open on Right"))))
        else:
            self._picture = self.desktop.picture_at_rest(self._menu, unlike=self._picture)

    def _choose(self, *keys):
        self._open_file_menu()
        for key in keys:
            self._press(key)

    def file(self, entry, enabled):
        """Chooses a "File" entry; `enabled` are the entries that the window enables just now."""
        shown = [e for e in self.FILE if e in enabled or e in ("Open...", "Exit")]
        self._choose(*["Down"] * (shown.index(entry) + 1), "Return")

    def export(self, format_key, database_selected=False):
        shown = [e for e in self.FILE if e in ("Open...", "Export", "Exit")
                 or (database_selected and e in ("Refresh Database", "Close"))]
        entry = list(self.EXPORT).index(format_key)
        self._choose(*["Down"] * (shown.index("Export") + 1), "Right", *["Down"] * entry, "Return")

    def colour_mode(self, mode):
        """Visualization > Takeoff > `mode`."""
        modes = ["Solid", "Solid Grayscale", "QUARVEL"]
        self._choose("Right", "Right", *["Down"] * modes.index(mode), "Return")

    def toggle_outlines(self):
        """Visualization > HTML Export Options > Show Outlines."""
        self._choose("Right", "Down", "Right", "Return")


class User:
    """A user at the main window of one run of the program: what they see and what they do."""

    def __init__(self, desktop, program):
        self.desktop = desktop
        self.program = program
        self.window = program.wait_for_main_window()
        self.menus = Menus(desktop, self.window, program.pid)

    def shot(self):
        return self.desktop.screenshot(self.window)

    # Looking at the window

    def tree_text_pixels(self, image):
        """How much is drawn on the white base of the Bids tree."""
        x, y, width, height = screen.white_area(image)
        return self.unlike(image.crop(x, y, width, height), screen.WHITE)

    def viewer(self, image):
        return image.crop(*screen.viewer_area(image))

    def viewer_on_screen(self, image):
        x, y, width, height = screen.viewer_area(image)
        wx, wy, _, _ = self.desktop.geometry(self.window)
        return wx + x, wy + y, width, height

    def mesh_pixels(self, image):
        return self.unlike(self.viewer(image), screen.window_colour(image))

    def shot_with_meshes(self):
        image = self.shot()
        return image if screen.shows_takeoff_tab(image) and self.mesh_pixels(image) > MESH_PIXELS else None

    def changed_from(self, before):
        """A screenshot whose viewer differs from `before`'s, once the viewer has come to rest
        (the same picture twice running): the mouse's effect drawn to its end."""
        image = self.shot()
        if self.viewer(image).pixels == self.viewer(before).pixels:
            return None
        again = self.shot()
        return again if self.viewer(again).pixels == self.viewer(image).pixels else None

    @staticmethod
    def unlike(image, colour):
        return image.count_unlike(colour, tolerance=4)

    # Colours are judged pixel by pixel in Python, so on every second pixel of every second row.
    SAMPLE = 2

    def count_shaded_like(self, image, colour):
        sample = self.viewer(image).sample(self.SAMPLE)
        return self.SAMPLE ** 2 * sum(1 for pixel in sample.colours() if screen.shaded_like(pixel, colour))

    # Acting on the window

    def choose_database(self, path):
        """File > Open..., "Find...", the path typed into Qt's file dialog, then "Close"."""
        self.menus.file("Open...", enabled=set())
        dialog = self.desktop.wait_for_window("Open Databases")
        close, find = self.dialog_buttons(dialog)[:2]
        self.desktop.click(*find)
        chooser = self.desktop.wait_for_window("Select Database File")
        self.desktop.type(path)
        self.desktop.key("Return")
        self.desktop.wait_for_window_gone(chooser)
        wait_until(lambda: self.desktop.active_window() == dialog, "the Open Databases dialog again")
        self.again_until(lambda: self.desktop.click(*close), lambda: dialog not in self.desktop.visible_windows(),
                         "the Open Databases dialog to close")

    # How long a click or key may take to show its effect before it is taken for lost.
    AGAIN_AFTER = 3.0

    def again_until(self, act, done, what):
        """Acts until `done()` holds, and returns what it gave. The first click or key that a window
        gets once a modal dialog over it has gone is now and then dropped, and a user tries again:
        only for what does no harm when done twice."""
        end = time.monotonic() + DEADLINE
        while True:
            act()
            try:
                return wait_until(done, what, deadline=self.AGAIN_AFTER)
            except DesktopError:
                if time.monotonic() > end:
                    raise
                sys.stderr.write(f"road: tried again, waiting for {what}\n")

    def dialog_buttons(self, dialog):
        """The middle, on the screen, of each button stacked at the dialog's right side."""
        def drawn():
            # "Close", "Find..." and "Remove", once the dialog has drawn them.
            rows = screen.buttons_on_the_right(self.desktop.picture_at_rest(dialog))
            return rows if len(rows) >= 3 else None

        rows = wait_until(drawn, "the buttons of the Open Databases dialog")
        x, y, width, _ = self.desktop.geometry(dialog)
        return [(x + width - 40, y + (top + bottom) // 2) for top, bottom in rows]

    def pick_bid(self):
        """The bid under the sample's project: the tree's last row, reached with End from its first."""
        x, y, width, height = screen.white_area(self.shot())
        wx, wy, _, _ = self.desktop.geometry(self.window)

        def selected():
            # A selection reaches only as far as the columns, so it is looked for at the tree's left end.
            return screen.selected_rows(self.shot(), (x, y, 8, height))

        first = self.again_until(lambda: self.desktop.click(wx + x + width // 4, wy + y + 6), selected,
                                 "the first row of the Bids tree selected")[0]
        self.again_until(lambda: self.desktop.key("End"), lambda: [row for row in selected() if row[0] > first[0]],
                         "the last row of the Bids tree selected")

    def show_takeoff_tab(self):
        self.desktop.key("ctrl+Tab")

    def row_middle(self, image, row):
        x, _, width, _ = screen.sidebar_area(image)
        wx, wy, _, _ = self.desktop.geometry(self.window)
        return wx + x + width // 2, wy + (row[0] + row[1]) // 2

    def click_row(self, image, row):
        self.desktop.click(*self.row_middle(image, row))

    def ctrl_click_row(self, image, row):
        self.desktop.click(*self.row_middle(image, row), modifiers=("ctrl",))



class Road(unittest.TestCase):
    """One user's road; each step checks what it did before the next begins."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="qv-road-")
        cls.home = os.path.join(cls.scratch, "home")
        os.makedirs(cls.home)
        cls.folder = UserFolder(cls.home)
        with open(os.path.join(SOURCE_DIR, "samples", "sample_project.json"), encoding="utf-8") as f:
            cls.sample = json.load(f)
        # The user's own copy of the sample, in a folder whose name a user might give it.
        cls.database = os.path.join(cls.scratch, "Büro Süd", "Tower A.mdb")
        os.makedirs(os.path.dirname(cls.database))
        write_database(cls.sample, cls.database)
        signal_service("stop")
        signal_service("start")

    @classmethod
    def tearDownClass(cls):
        signal_service("stop")
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.desktop = Desktop(self.home).__enter__()
        self.addCleanup(self.desktop.close)
        self.program = None

    def tearDown(self):
        if self.program:
            failed = any(error for _, error in self._outcome.result.errors + self._outcome.result.failures
                         if _ is self)
            if failed or self.program.is_running():
                self.desktop.save_screen(os.path.join(BUILD_DIR, "Testing", "road-failure.png"))
                sys.stderr.write(self.program.output())
                sys.stderr.write("app.log:\n" + "\n".join(self.folder.log_messages()[-40:]) + "\n")
            self.program.stop()

    def start_program(self):
        if self.program:
            self.program.stop()
        self.program = start_program(self.desktop)
        self.user = User(self.desktop, self.program)

    def test_a_user_opens_views_exports_follows_a_commit_and_comes_back(self):
        started = time.monotonic()
        self.start_program()
        self.first_start()
        self.a_commit_with_nothing_loaded_changes_nothing()
        self.open_the_database()
        self.pick_the_first_bid_and_see_its_first_page()
        self.add_a_page_then_deselect_both()
        self.orbit_and_zoom()
        self.export_the_four_formats()
        self.follow_a_commit()
        self.choose_preferences_and_exit()
        self.start_again()
        sys.stderr.write(f"road: {time.monotonic() - started:.1f} s\n")

    # The road

    def first_start(self):
        wait_until(lambda: os.path.exists(self.folder.settings_file), "the settings file")
        self.assertEqual(self.folder.settings_text(), DEFAULT_SETTINGS)
        image = self.user.shot()
        self.assertEqual(self.user.tree_text_pixels(image), 0, "the Bids tree is empty")

    def a_commit_with_nothing_loaded_changes_nothing(self):
        # The start's update check runs on a worker of its own and logs its end whenever that comes:
        # awaited first, so that its lines are not taken for a reaction to the commit.
        wait_until(lambda: any(m.startswith(UPDATE_CHECK_ENDS) for m in self.folder.log_messages()),
                   "the end of the start's update check in app.log")
        log_before = self.folder.log_messages()
        titles_before = sorted(self.desktop.window_titles())
        signal_service("commit")
        # Nothing may come of it: no box, no line, no end; watched for longer than the monitor's quiet
        # period would take.
        def changed():
            return (self.folder.log_messages() != log_before
                    or sorted(self.desktop.window_titles()) != titles_before or not self.program.is_running())

        with self.assertRaises(DesktopError, msg="a commit with no database loaded did something"):
            wait_until(changed, "a reaction to the commit", deadline=3)
        # The service starts afresh, so that no commit waits for the monitor once a database is open.
        signal_service("stop")
        signal_service("start")

    def open_the_database(self):
        self.user.choose_database(self.database)
        self.folder.wait_for_log(f"File loaded: {self.database} (refresh: False)")
        wait_until(lambda: self.user.tree_text_pixels(self.user.shot()) > 0, "the database in the Bids tree")
        self.assertEqual(self.folder.settings()["file_entries"], [{"file_path": self.database, "is_checked": True}])

    def pick_the_first_bid_and_see_its_first_page(self):
        self.user.pick_bid()
        self.user.show_takeoff_tab()
        image = wait_until(self.user.shot_with_meshes, "the first page's meshes")
        area = screen.sidebar_area(image)
        self.assertEqual(len(screen.selected_rows(image, area)), 1, f"one selected page in {area}")
        self.assertEqual(self.user.count_shaded_like(image, fill_colour(self._condition(PIER)["ColorFill"])), 0,
                         "Solid Grayscale draws in grey")
        self.user.menus.colour_mode("Solid")
        colour = fill_colour(self._condition(PIER)["ColorFill"])
        wait_until(lambda: self.user.count_shaded_like(self.user.shot(), colour) > COLOUR_PIXELS,
                   f"the piers' fill colour {colour}")

    def add_a_page_then_deselect_both(self):
        image = self.user.shot()
        one_page = self.user.mesh_pixels(image)
        first = screen.selected_rows(image, screen.sidebar_area(image))[0]
        second = (first[1], first[1] + first[1] - first[0])
        self.user.ctrl_click_row(image, second)
        wait_until(lambda: self.user.mesh_pixels(self.user.shot()) > one_page, "the second page's meshes")
        image = self.user.shot()
        self.assertEqual(len(screen.selected_rows(image, screen.sidebar_area(image))), 1, "one band of two rows")
        self.user.ctrl_click_row(image, first)
        self.user.ctrl_click_row(image, second)
        wait_until(lambda: self.user.mesh_pixels(self.user.shot()) == 0, "an empty viewer")
        self.user.click_row(image, first)
        wait_until(lambda: self.user.mesh_pixels(self.user.shot()) > MESH_PIXELS, "the first page again")

    def orbit_and_zoom(self):
        before = self.user.shot()
        x, y, width, height = self.user.viewer_on_screen(before)
        middle = (x + width // 2, y + height // 2)
        self.desktop.drag(middle, (middle[0] + width // 6, middle[1] + height // 8))
        after = wait_until(lambda: self.user.changed_from(before), "the view to turn")
        self.assertGreater(self.user.mesh_pixels(after), MESH_PIXELS, "the meshes stay in view")
        self.desktop.move(*middle)
        for _ in range(3):
            self.desktop.click(*middle, button=4)
        zoomed = wait_until(lambda: self.user.changed_from(after), "the view to zoom")
        self.assertGreater(self.user.mesh_pixels(zoomed), MESH_PIXELS)

    def export_the_four_formats(self):
        blocked = os.path.join(self.scratch, "read-only")
        os.makedirs(blocked)
        os.chmod(blocked, 0o555)
        self._export("obj", os.path.join(blocked, "Tower A.obj"), expect_box="Export Error")
        self.assertEqual(os.listdir(blocked), [], "a failed export leaves no file behind")

        folder = os.path.join(self.scratch, "exports")
        os.makedirs(folder)
        paths = {key: os.path.join(folder, f"Tower A.{key}") for key in ("obj", "dxf", "fbx", "html")}
        for key, path in paths.items():
            self._export(key, path, expect_box="Export Complete")
        self.assertTrue(os.path.isfile(os.path.join(folder, "Tower A.mtl")))
        self.check_mesh_file(paths["obj"], meshes=3)
        self.check_mesh_file(paths["fbx"], meshes=6)
        self.check_dxf_file(paths["dxf"])
        self.check_html_file(paths["html"])

    def follow_a_commit(self):
        changed = copy.deepcopy(self.sample)
        red = (255, 0, 0)
        self._condition(SLAB, changed)["ColorFill"] = 0x0000FF
        self.assertEqual(self.user.count_shaded_like(self.user.shot(), red), 0)
        write_database(changed, self.database)
        signalled = time.monotonic()
        signal_service("commit")

        def shot_in_red():
            # Timed when the screenshot is in, not once its colours are counted, which takes longer.
            image = self.user.shot()
            taken = time.monotonic()
            return taken if self.user.count_shaded_like(image, red) > MESH_PIXELS else None

        shown = wait_until(shot_in_red, "the slab in its new colour")
        sys.stderr.write(f"road: the commit was on screen {shown - signalled:.2f} s after its signal\n")

    def choose_preferences_and_exit(self):
        self.user.menus.colour_mode("QUARVEL")
        wait_until(lambda: self.folder.settings()["color_mode"] == "QUARVEL", "the colour mode in the settings")
        self.user.menus.toggle_outlines()
        wait_until(lambda: self.folder.settings()["show_outlines"] is False, "the outlines in the settings")
        self.user.menus.file("Exit", enabled={"Export"})
        self.assertEqual(self.program.wait_for_exit(), 0, self.program.output())
        messages = self.folder.log_messages()
        # The window's first close: the coordinator, then the controller's clean-up of the view and
        # the monitor, then the quit request, whose clean-up runs once more; nothing after it.
        shutdown = ["UIEventCoordinator cleanup complete", "Transaction monitoring stopped",
                    "Transaction monitor stopped", "Transaction monitor cleaned up", "Visualization resources cleaned up",
                    "AppController cleanup complete", "Application shutdown requested",
                    "Transaction monitor cleaned up", "Visualization resources cleaned up", "Lifecycle cleanup complete"]
        self.assertEqual(messages[-len(shutdown):], shutdown, messages[-12:])

    def start_again(self):
        self.start_program()
        self.folder.wait_for_log("Loaded 1 of 1 checked files from config")
        settings = self.folder.settings()
        self.assertEqual((settings["color_mode"], settings["show_outlines"]), ("QUARVEL", False))
        wait_until(lambda: self.user.tree_text_pixels(self.user.shot()) > 0, "the database in the Bids tree")
        self.user.pick_bid()
        self.user.show_takeoff_tab()
        image = wait_until(self.user.shot_with_meshes, "the first page's meshes")
        # QUARVEL draws the fill colours, the committed red of the slab among them, where the default
        # mode would draw greys.
        self.assertGreater(self.user.count_shaded_like(image, (255, 0, 0)), MESH_PIXELS, "the slab in its red")
        self.desktop.close_window(self.user.window)
        self.assertEqual(self.program.wait_for_exit(), 0)

    def _condition(self, uid, sample=None):
        table = next(t for t in (sample or self.sample)["tables"] if t["name"] == "BidConditions")
        names = [c["name"] for c in table["columns"]]
        row = next(r for r in table["rows"] if r[0] == uid)

        class Row(dict):
            def __setitem__(self, key, value):
                row[names.index(key)] = value
                super().__setitem__(key, value)

        return Row(zip(names, row))

    # Exports

    def _export(self, key, path, expect_box):
        self.user.menus.export(key)
        self.desktop.wait_for_window("Export page as " + key.upper())
        self.desktop.key("ctrl+a")
        self.desktop.type(path)
        self.desktop.key("Return")
        box = self.desktop.wait_for_window(expect_box)
        self.desktop.key("Return")
        self.desktop.wait_for_window_gone(box)
        self.assertEqual(self.desktop.find_windows("Export page as " + key.upper()), [], "the save dialog closed")

    def check_mesh_file(self, path, meshes):
        result = subprocess.run(["assimp", "info", path], capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        counts = {}
        for line in result.stdout.splitlines():
            name, _, value = line.partition(":")
            words = value.split()
            # The summary comes first; the per-mesh listing below it reuses the words.
            if name.strip() in ("Meshes", "Faces") and name.strip() not in counts and words and words[0].isdigit():
                counts[name.strip()] = int(words[0])
        # The first page: the slab with its hole, four piers and one column pad, of three
        # conditions. The OBJ file has one group a condition, the FBX file one model a solid.
        self.assertEqual(counts.get("Meshes"), meshes, result.stdout)
        self.assertGreater(counts.get("Faces", 0), 0, result.stdout)

    def check_dxf_file(self, path):
        import ezdxf
        document = ezdxf.readfile(path)
        auditor = document.audit()
        self.assertEqual(len(auditor.errors), 0, [str(e) for e in auditor.errors])
        self.assertGreater(len(document.modelspace().query("LINE")), 0)

    def check_html_file(self, path):
        checker = os.path.join(SOURCE_DIR, "tests", "visualization", "exporters", "html_browser", "run_check.sh")
        result = subprocess.run([checker, path], capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        page = json.loads(result.stdout)
        self.assertEqual(page["consoleErrors"] + page["pageErrors"], [])
        self.assertEqual(page["served"], 1, "the page loads plotly.js once")
        # A mesh and an outline for each of the page's six solids, then the legend: the one type of
        # its conditions as a header, and its three conditions.
        self.assertEqual(page["dataLength"], 16, "the traces of the first page")
        self.assertLess(page["whiteFraction"], 0.98, "the page is not blank")

class BadInput(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="qv-bad-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.home = os.path.join(self.scratch, "home")
        os.makedirs(self.home)
        self.desktop = Desktop(self.home).__enter__()
        self.addCleanup(self.desktop.close)

    def test_a_file_that_is_not_a_database_is_refused_with_its_box(self):
        not_a_database = os.path.join(self.scratch, "Notes.mdb")
        with open(not_a_database, "w") as f:
            f.write("a shopping list, not a takeoff database\n")
        program = start_program(self.desktop)
        self.addCleanup(program.stop)
        user = User(self.desktop, program)
        user.choose_database(not_a_database)
        box = self.desktop.wait_for_window("Error Loading File")
        self.desktop.key("Return")
        self.desktop.wait_for_window_gone(box)
        self.assertEqual(user.tree_text_pixels(user.shot()), 0, "the Bids tree stays empty")
        self.desktop.close_window(user.window)
        self.assertEqual(program.wait_for_exit(), 0, program.output())


def start_program(desktop):
    return Program(desktop, os.path.join(BUILD_DIR, "bin", "quarvel_visualizer"), {"ODBCSYSINI": BUILD_DIR})


def write_database(description, path):
    with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8", delete=False) as f:
        json.dump(description, f)
    try:
        subprocess.run([os.path.join(BUILD_DIR, "bin", "mdb_writer"), f.name, path], check=True, capture_output=True,
                       timeout=120)
    finally:
        os.unlink(f.name)


def signal_service(command):
    subprocess.run([os.path.join(BUILD_DIR, "bin", "event_signaller"), command], check=True, timeout=60)


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    SOURCE_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
