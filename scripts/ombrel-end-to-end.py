#!/usr/bin/env python3
"""Drives the real Ombrel program on an X server of its own, as a user would.

    python3 scripts/ombrel-end-to-end.py OMBREL [--artefacts DIR]

OMBREL is the built program (build/dev/Tavelle/app/ombrel). Each run starts Xvfb, points the
program's settings at a scratch configuration folder and checks:

1. a new document opens a window (screenshot new-document.png);
2. with "workbook-appearance" dark, the same (screenshot dark-appearance.png);
3. the render fixture opens for viewing, and its cells A1:H24 meet the rendering harness's
   per-cell expectations of LibreOffice's drawing (screenshot fixture.png);
   a click on the mode switch, typing 12, Return and Ctrl+S save the file, and openpyxl reads
   12 in A1 (screenshot edited-cell.png);
   the fixture at zoom 1, then pinched with Ctrl+wheel to 0.25 and 4: at each zoom the header
   strips are 52 x 32 pixels and the grid lines one pixel wide (screenshots zoom-*.png);
4. an unreadable file shows exactly one alert; once it is dismissed the program exits with
   status 1.
5. on a three-sheet workbook in editing mode, the sheet manager opens from "All Sheets"; the
   third row's handle is dragged onto the first row and that sheet coloured red from its row
   menu; the manager shows the new order with a red sheet icon first (screenshot
   sheet-manager.png), and after Ctrl+S openpyxl reads the order and the tab colour;
6. on a new workbook in editing mode, a click on the formula bar, typing 12 and Return put 12
   in A1 and move the selection to A2 (screenshot formula-bar.png); then "hello", typed 5 ms
   a key into a fresh edit in the bar, arrives whole: after Return and Ctrl+S openpyxl reads 12
   in A1 and "hello" in A2;
7. on a workbook of three texts in A1:A3 opened for editing, a click on A2 and a secondary click
   on it open the grid's menu; its Rows submenu's "Insert Rows Above" leaves row 2 empty with
   the texts in rows 1, 3 and 4 (screenshot inserted-row.png), and openpyxl reads them so after
   Ctrl+S;
8. with the settings window open beside it, Help > Keyboard Shortcuts opens the shortcut help
   (screenshot shortcut-help.png); ticking "Swap Cut and Move shortcuts" in the settings window
   changes only the two key texts of the open help (shortcut-help-swapped.png) and is stored.
9. on a workbook with a long text in B1 opened for editing, column B's header edge is dragged
   60 pixels to the right: the grid shows the wider column while the button is held (screenshot
   column-drag.png), and after the release and Ctrl+S openpyxl reads 139 / 7 characters (48
   points and 60 more are 144 pixels); a double click on the new edge fits the column to the text (screenshot
   column-fitted.png), and openpyxl reads a width between 25 and 60 after Ctrl+S.

Screenshots are `import -window root` captures kept in DIR (default: ombrel-end-to-end in the
current folder). Exits 77 (the test's skip code) when Xvfb, xdotool, ImageMagick's import or
openpyxl or Pillow is missing, 1 when a check fails.
"""
import argparse
import importlib.util
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "ExcelRendering/tests/testdata/fixtures/render-fixtures.xlsx"
RENDER_HARNESS = ROOT / "scripts/compare-render-with-libreoffice.py"
EXPECTATIONS = ROOT / "ExcelRendering/tests/testdata/libreoffice/expectations.json"
# Pixels per point at zoom 1 (the view draws a point as one pixel), and the colour of the
# borders the grid draws below its column headers and right of its row headers.
VIEW_SCALE = 1
HEADER_BORDER = (232, 232, 232)
SKIP = 77
SCREEN = "1600x1000x24"
# The window view's mode switch, the first button of the tool bar under the menu bar, in pixels
# from the window's top-left corner.
EDIT_MODE_SWITCH = (24, 33)
# The formula bar's display, from the window's top-left corner of a 1280 × 820 window.
FORMULA_DISPLAY = (400, 764)
# The tool bar's "All Sheets" button, from the window's top-left corner; in the sheet manager,
# the drag handle's and the row menu's x and the rows' centres, from the manager's corner.
ALL_SHEETS = (82, 33)
MANAGER_HANDLE_X = 352
MANAGER_ACTIONS_X = 394
MANAGER_ROWS_Y = (139, 189, 239)
# The centre of the first row's sheet icon, and the red of the colour menu's "Red".
MANAGER_ICON = (66, 139)
# The manager's "Done", which closes it.
MANAGER_DONE = (52, 20)
SHEET_RED = (0xDC, 0x4C, 0x4C)
# The menu bar's "Help" title, from the window's corner; the settings window's "Swap Cut and
# Move shortcuts" check box, from that window's corner, and where that window is moved so it
# covers neither the menu bar nor the help.
HELP_MENU = (188, 9)
SWAP_CUT_MOVE = (90, 175)
SETTINGS_PLACE = (900, 500)


def load_render_harness():
    """The rendering harness's module (its file name is not an importable name)."""
    spec = importlib.util.spec_from_file_location("render_harness", RENDER_HARNESS)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def cell_area_origin(image, window):
    """A1's top-left pixel: just inside the header borders, found along a row and a column that
    cross the cell area. None when the borders are not where a window's grid has them."""
    x0, y0 = window

    def first_border(points):
        for point in points:
            if image.getpixel(point)[:3] == HEADER_BORDER:
                return point
        return None

    across = first_border((x, y0 + 300) for x in range(x0, x0 + 200))
    # Probes between column boundaries, so none runs down a vertical header border.
    downs = [first_border((x0 + probe, y) for y in range(y0, y0 + 200)) for probe in (90, 120)]
    down = max((point for point in downs if point), default=None, key=lambda point: point[1])
    if not across or not down:
        return None
    return across[0] + 1, down[1] + 1


def check_cell_area(png, window):
    """Checks the screenshot `png` of the fixture's first sheet, shown from A1 in viewing mode at
    zoom 1 with the selection outside A1:H24, against the rendering harness's per-cell
    expectations of LibreOffice's drawing. `window` is the window's top-left pixel. Returns the
    differences found, as sentences."""
    from PIL import Image

    image = Image.open(png).convert("RGB")
    origin = cell_area_origin(image, window)
    if origin is None:
        return ["the grid's header borders were not found"]
    found, matching, _ = load_render_harness().check(image, origin, VIEW_SCALE, EXPECTATIONS)
    print(f"cell area at {origin}: {matching} cells match")
    return [f"{cell}: {description}" for cell, description in found]


class Failure(Exception):
    pass


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    raise Failure(f"timed out waiting for {what}")


class Display:
    """An Xvfb server on a free display number, stopped on exit."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.name = f":{number}"

    def stop(self):
        self.server.terminate()
        self.server.wait(timeout=10)


class Session:
    def __init__(self, ombrel, display, work, artefacts):
        self.ombrel = ombrel
        self.display = display
        self.work = work
        self.artefacts = artefacts
        self.env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb",
                        XDG_CONFIG_HOME=str(work / "config"))
        self.env.pop("WAYLAND_DISPLAY", None)
        self.started = []

    def configure(self, **preferences):
        folder = self.work / "config" / "Ombrel"
        folder.mkdir(parents=True, exist_ok=True)
        lines = ["[General]"] + [f"{key}={value}" for key, value in preferences.items()]
        (folder / "Ombrel.conf").write_text("\n".join(lines) + "\n")

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                                text=True)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout.split()

    def visible_windows(self, name="."):
        return self.xdotool("search", "--onlyvisible", "--name", name, check=False)

    def start(self, *files):
        self.files = files
        self.last = subprocess.Popen([str(self.ombrel), *map(str, files)], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.started.append(self.last)
        return self.last

    def window(self, name, attempts=2):
        # Generous: a loaded CI machine has taken over 20 s to map a window that needs under one.
        last = self.last
        found = wait_for(lambda: self.visible_windows(name) or last.poll() is not None, 60,
                         f"a window named {name!r}")
        if found is True:
            printed = last.stderr.read().decode(errors="replace").strip()[-2000:]
            # A busy X server has refused a connection now and then; that is not the program's
            # fault, so it is started again (`stop` ends the new process too).
            if attempts > 1 and "could not connect to display" in printed:
                self.start(*self.files)
                return self.window(name, attempts - 1)
            raise Failure(f"the program ended with status {last.returncode} before a window named"
                          f" {name!r} appeared: {printed or 'it printed nothing'}")
        window = found[0]
        self.xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)  # the first paint after mapping
        return window

    def origin(self, window):
        fields = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
            capture_output=True, text=True, check=True).stdout.split())
        return int(fields["X"]), int(fields["Y"])

    def screenshot(self, name):
        path = self.artefacts / name
        subprocess.run(["import", "-display", self.display.name, "-window", "root", str(path)],
                       check=True, env=self.env)
        return path

    def stop(self, process):
        """Ends `process` and any process started again in its place."""
        for restarted in self.started[self.started.index(process) + 1:]:
            if restarted.args == process.args and restarted.poll() is None:
                self.end(restarted)
        self.end(process)

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def new_document(session, shot, **preferences):
    session.configure(**preferences)
    process = session.start()
    try:
        session.window("Untitled")
        session.screenshot(shot)
    finally:
        session.stop(process)


def edit_and_save(session):
    import openpyxl

    book = session.work / "fixture.xlsx"
    shutil.copyfile(FIXTURE, book)
    before = book.stat().st_mtime_ns
    session.configure()
    process = session.start(book)
    try:
        window = session.window("fixture")
        x, y = session.origin(window)
        # The focus starts on A1; its frame would cover the cells the harness measures.
        for _ in range(8):
            session.xdotool("key", "Right")
        time.sleep(0.5)
        failures = check_cell_area(session.screenshot("fixture.png"), (x, y))
        if failures:
            raise Failure("the cell area differs: " + "; ".join(failures))
        for _ in range(8):
            session.xdotool("key", "Left")
        # A file opens for viewing: the mode switch turns editing on, then A1 takes the text.
        session.xdotool("mousemove", "--sync", str(x + EDIT_MODE_SWITCH[0]),
                        str(y + EDIT_MODE_SWITCH[1]), "click", "1")
        time.sleep(0.3)
        session.xdotool("type", "--delay", "50", "12")
        session.xdotool("key", "Return")
        time.sleep(0.3)
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        session.screenshot("edited-cell.png")
        value = openpyxl.load_workbook(book).worksheets[0]["A1"].value
        if value != 12:
            raise Failure(f"openpyxl reads {value!r} in A1 after the save, not 12")
    finally:
        session.stop(process)


def line_runs(pixels):
    """The lengths of the runs of non-white pixels along a line of the screenshot."""
    runs, length = [], 0
    for pixel in pixels:
        if min(pixel[:3]) < 250:
            length += 1
        elif length:
            runs.append(length)
            length = 0
    if length:
        runs.append(length)
    return runs


def probe_grid(image, window, zoom):
    """Checks one screenshot of the fixture at `zoom`: the header strips are 52 x 32 pixels and
    the grid lines across an empty part of the sheet are one pixel wide. Returns what differs."""
    x0, y0 = window
    failures = []
    # The row header's right border along a row of cells, the column header's bottom border down
    # the header corner (left of the select-all symbol in its middle), and the corner's fill
    # above it up to the grid's top.
    corner_x = x0 + 6
    across = next((x for x in range(x0, x0 + 200)
                   if image.getpixel((x, y0 + 300))[:3] == HEADER_BORDER), None)
    down = next((y for y in range(y0 + 20, y0 + 200)
                 if image.getpixel((corner_x, y))[:3] == HEADER_BORDER), None)
    if across is None or down is None:
        return [f"zoom {zoom}: the header borders were not found"]
    corner = image.getpixel((corner_x, down - 1))[:3]
    top = down
    while image.getpixel((corner_x, top - 1))[:3] == corner:
        top -= 1
    width, height = across - x0 + 1, down - top + 1
    print(f"zoom {zoom}: headers {width} x {height}")
    if (width, height) != (52, 32):
        failures.append(f"zoom {zoom}: the headers are {width} x {height}, not 52 x 32")
    # Empty cells far from the used range, within the laid-out sheet: every grid line is one
    # pixel. Each scan runs between two lines of the other direction.
    probe_x, probe_y = x0 + (400 if zoom < 1 else 1000), y0 + 600

    def scan(points):
        return [image.getpixel(point) for point in points]

    def between_lines(lines):
        return next(line for line in lines if sum(min(p[:3]) < 250 for p in line) < len(line) / 2)

    vertical = line_runs(between_lines(
        scan((x, probe_y + shift) for x in range(across + 2, probe_x)) for shift in range(8)))
    horizontal = line_runs(between_lines(
        scan((probe_x + shift, y) for y in range(down + 2, probe_y)) for shift in range(8)))
    print(f"zoom {zoom}: {len(vertical)} vertical and {len(horizontal)} horizontal grid lines")
    if not vertical or not horizontal:
        failures.append(f"zoom {zoom}: no grid lines were found")
    wide = sorted(set(run for run in vertical + horizontal if run != 1))
    if wide:
        failures.append(f"zoom {zoom}: grid lines {wide} pixels wide")
    return failures


def zoom_levels(session):
    """The fixture at zoom 1, then pinched (Ctrl+wheel) to 0.25 and to 4 about a point of empty
    cells, probed for the header sizes and the grid lines' width."""
    from PIL import Image

    book = session.work / "zoom.xlsx"
    shutil.copyfile(FIXTURE, book)
    session.configure()
    process = session.start(book)
    try:
        window = session.window("zoom")
        x, y = session.origin(window)
        session.xdotool("mousemove", "--sync", str(x + 1000), str(y + 600))
        failures = []
        for zoom, button, notches in ((1, None, 0), (0.25, "5", 16), (4, "4", 34)):
            if button:
                session.xdotool("keydown", "ctrl")
                session.xdotool("click", "--repeat", str(notches), "--delay", "20", button)
                session.xdotool("keyup", "ctrl")
                time.sleep(1.0)
            shot = session.screenshot(f"zoom-{zoom}.png")
            failures += probe_grid(Image.open(shot).convert("RGB"), (x, y), zoom)
        if failures:
            raise Failure("; ".join(failures))
    finally:
        session.stop(process)


def formula_bar(session):
    import openpyxl

    book = session.work / "bar.xlsx"
    openpyxl.Workbook().save(book)
    before = book.stat().st_mtime_ns
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("bar")
        x, y = session.origin(window)
        display = (str(x + FORMULA_DISPLAY[0]), str(y + FORMULA_DISPLAY[1]))
        for text, delay, shot in (("12", "50", "formula-bar.png"),
                                  ("hello", "5", "formula-bar-hello.png")):
            session.xdotool("mousemove", "--sync", *display, "click", "1")
            time.sleep(0.3)
            session.xdotool("type", "--delay", delay, text)
            session.xdotool("key", "Return")
            time.sleep(0.5)
            session.screenshot(shot)
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        sheet = openpyxl.load_workbook(book).worksheets[0]
        if (sheet["A1"].value, sheet["A2"].value) != (12, "hello"):
            raise Failure(f"openpyxl reads {sheet['A1'].value!r} in A1 and {sheet['A2'].value!r}"
                          " in A2, not 12 and 'hello'")
    finally:
        session.stop(process)


def unreadable_file(session):
    bad = session.work / "unreadable.xlsx"
    bad.write_bytes(b"this is not a workbook")
    session.configure()
    process = session.start(bad)
    try:
        alert = session.window("Ombrel")
        time.sleep(0.5)
        shown = session.visible_windows()
        if len(shown) != 1:
            raise Failure(f"{len(shown)} windows are shown for an unreadable file, not one alert")
        session.screenshot("unreadable-alert.png")
        session.xdotool("windowfocus", "--sync", alert)
        session.xdotool("key", "Return")
        status = process.wait(timeout=20)
        if status != 1:
            raise Failure(f"ombrel exits with status {status} after the alert, not 1")
    finally:
        session.stop(process)


def sheet_manager(session):
    import openpyxl
    from PIL import Image

    book = session.work / "three-sheets.xlsx"
    made = openpyxl.Workbook()
    made.active.title = "First"
    made.create_sheet("Second")
    made.create_sheet("Third")
    made.save(book)
    before = book.stat().st_mtime_ns
    session.configure()
    process = session.start(book)
    try:
        window = session.window("three-sheets")
        x, y = session.origin(window)
        for point in (EDIT_MODE_SWITCH, ALL_SHEETS):
            session.xdotool("mousemove", "--sync", str(x + point[0]), str(y + point[1]),
                            "click", "1")
            time.sleep(0.3)
        manager = session.window("All Sheets")
        mx, my = session.origin(manager)
        # The handle drags in steps, as a hand does, so that the drag starts and travels.
        session.xdotool("mousemove", "--sync", str(mx + MANAGER_HANDLE_X),
                        str(my + MANAGER_ROWS_Y[2]))
        session.xdotool("mousedown", "1")
        for step in range(1, 11):
            session.xdotool("mousemove", "--sync", str(mx + MANAGER_HANDLE_X - 20 * step),
                            str(my + MANAGER_ROWS_Y[2] - 10 * step))
            time.sleep(0.05)
        time.sleep(0.3)
        session.xdotool("mouseup", "1")
        time.sleep(0.5)
        # The row menu: Rename, Duplicate, then the colour submenu, whose third item is Red.
        session.xdotool("mousemove", "--sync", str(mx + MANAGER_ACTIONS_X),
                        str(my + MANAGER_ROWS_Y[0]), "click", "1")
        time.sleep(0.5)
        for key in ("Down", "Down", "Down", "Right", "Down", "Down", "Return"):
            session.xdotool("key", key)
            time.sleep(0.15)
        time.sleep(0.5)
        shot = Image.open(session.screenshot("sheet-manager.png")).convert("RGB")
        icon = (mx + MANAGER_ICON[0], my + MANAGER_ICON[1])
        reds = [shot.getpixel((icon[0] + dx, icon[1] + dy)) for dx in range(-12, 13)
                for dy in range(-10, 11)]
        if not any(all(abs(a - b) <= 24 for a, b in zip(pixel, SHEET_RED)) for pixel in reds):
            raise Failure("the first row's sheet icon is not drawn red")
        session.xdotool("mousemove", "--sync", str(mx + MANAGER_DONE[0]),
                        str(my + MANAGER_DONE[1]), "click", "1")
        time.sleep(0.3)
        session.xdotool("windowfocus", "--sync", window)
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        saved = openpyxl.load_workbook(book)
        if saved.sheetnames != ["Third", "First", "Second"]:
            raise Failure(f"openpyxl reads the sheets {saved.sheetnames}")
        color = saved["Third"].sheet_properties.tabColor
        if color is None or color.rgb != "FFDC4C4C":
            raise Failure(f"openpyxl reads the tab colour {color and color.rgb!r}, not FFDC4C4C")
    finally:
        session.stop(process)


def shown_cell_origin(session, name):
    """A1's top-left pixel in the window named `name`, from a screenshot `name`.png."""
    from PIL import Image

    window = session.window(name)
    x, y = session.origin(window)
    origin = cell_area_origin(Image.open(session.screenshot(f"{name}.png")).convert("RGB"),
                              (x, y))
    if not origin:
        raise Failure("the grid's headers are not where a window has them")
    return origin


def context_menu_rows(session):
    import openpyxl

    book = session.work / "rows.xlsx"
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    for row, text in enumerate(("one", "two", "three"), start=1):
        sheet.cell(row=row, column=1, value=text)
        sheet.row_dimensions[row].height = 20
    workbook.save(book)
    before = book.stat().st_mtime_ns
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        origin = shown_cell_origin(session, "rows")
        # Rows are 20 points high, one pixel each at zoom 1: row 2 is 20 to 40 below A1's top.
        a2 = (str(origin[0] + 10), str(origin[1] + 30))
        session.xdotool("mousemove", "--sync", *a2, "click", "1")
        time.sleep(0.3)
        session.xdotool("click", "3")
        time.sleep(0.5)
        session.screenshot("grid-menu.png")
        # Flag Row, Flag Column, Copy, Cut, Move Cells, Paste, Paste Special, Clear Values, Rows.
        for _ in range(9):
            session.xdotool("key", "Down")
        session.xdotool("key", "Right")
        time.sleep(0.3)
        session.screenshot("grid-menu-rows.png")
        session.xdotool("key", "Return")
        time.sleep(0.5)
        session.screenshot("inserted-row.png")
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        cells = [openpyxl.load_workbook(book).active.cell(row=row, column=1).value
                 for row in range(1, 5)]
        if cells != ["one", None, "two", "three"]:
            raise Failure(f"openpyxl reads {cells!r} in A1:A4 after Insert Rows Above on A2")
    finally:
        session.stop(process)


def column_resize(session):
    import openpyxl
    from PIL import Image

    book = session.work / "widths.xlsx"
    workbook = openpyxl.Workbook()
    workbook.active["B1"] = "The quick brown fox jumps over the lazy dog"
    workbook.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)

    def saved_width(before):
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        return openpyxl.load_workbook(book).active.column_dimensions["B"].width

    try:
        origin = shown_cell_origin(session, "widths")
        # Columns are 48 points, one pixel each at zoom 1: B's right edge is 96 pixels right of
        # A's left edge, its resize zone the last 5; the column headers are the 32 pixels above
        # A1.
        edge_x, header_y = origin[0] + 94, origin[1] - 16
        session.xdotool("mousemove", "--sync", str(edge_x), str(header_y), "mousedown", "1")
        for step in range(1, 7):
            session.xdotool("mousemove", "--sync", str(edge_x + 10 * step), str(header_y))
            time.sleep(0.05)
        time.sleep(0.5)
        shot = Image.open(session.screenshot("column-drag.png")).convert("RGB")
        # The header strip follows the preview: B's right border has moved to the new edge.
        border = [x for x in range(origin[0] + 100, origin[0] + 220)
                  if shot.getpixel((x, header_y))[:3] == HEADER_BORDER]
        if not border or abs(border[0] - (origin[0] + 155)) > 1:
            raise Failure(f"during the drag B's header border is at {border[:1]}, not"
                          f" {origin[0] + 155}")
        session.xdotool("mouseup", "1")
        time.sleep(0.5)
        dragged = saved_width(book.stat().st_mtime_ns)
        if dragged is None or abs(dragged - 139 / 7) > 1e-6:
            raise Failure(f"openpyxl reads {dragged!r} for column B after the drag, not 139/7")
        session.xdotool("mousemove", "--sync", str(edge_x + 60), str(header_y), "click",
                        "--repeat", "2", "--delay", "80", "1")
        time.sleep(0.8)
        session.screenshot("column-fitted.png")
        fitted = saved_width(book.stat().st_mtime_ns)
        if fitted is None or not 25 < fitted < 60:
            raise Failure(f"openpyxl reads {fitted!r} for column B after the auto-fit")
        print(f"column B: {dragged} characters dragged, {fitted} fitted")
    finally:
        session.stop(process)


def shortcut_help(session):
    from PIL import Image, ImageChops

    session.configure()
    process = session.start()
    try:
        window = session.window("Untitled")
        session.xdotool("key", "ctrl+comma")
        settings = session.window("Settings")
        session.xdotool("windowmove", "--sync", settings, *map(str, SETTINGS_PLACE))
        session.xdotool("windowfocus", "--sync", window)
        x, y = session.origin(window)
        session.xdotool("mousemove", "--sync", str(x + HELP_MENU[0]), str(y + HELP_MENU[1]),
                        "click", "1")
        time.sleep(0.5)
        session.xdotool("key", "Down", "Return")  # "Keyboard Shortcuts", the menu's first item
        help_window = session.window("Keyboard Shortcuts")
        hx, hy = session.origin(help_window)
        box = (hx + 20, hy + 20, hx + 440, hy + 540)
        before = Image.open(session.screenshot("shortcut-help.png")).convert("RGB").crop(box)
        sx, sy = session.origin(settings)
        session.xdotool("mousemove", "--sync", str(sx + SWAP_CUT_MOVE[0]),
                        str(sy + SWAP_CUT_MOVE[1]), "click", "1")
        time.sleep(0.5)
        after = Image.open(session.screenshot("shortcut-help-swapped.png")).convert("RGB")
        changed = ImageChops.difference(before, after.crop(box)).getbbox()
        # Only the keys of Cut and Move Cells change: two rows of the right-hand column.
        if changed is None:
            raise Failure("the open help still shows the old keys after the swap")
        if changed[3] - changed[1] > 60 or changed[0] < 200:
            raise Failure(f"the swap changed more of the help than two key texts: {changed}")
        stored = (session.work / "config" / "Ombrel" / "Ombrel.conf").read_text()
        if "swap-cut-and-move=true" not in stored:
            raise Failure("the swap was not stored")
    finally:
        session.stop(process)


def clipboard(session):
    """Text from another program pastes into C3, a copy reads back as tab-separated CR LF
    lines, and a second window pastes the first one's record with its formula moved."""
    import openpyxl

    first_book, second_book = session.work / "first.xlsx", session.work / "second.xlsx"
    for path, title in ((first_book, "first"), (second_book, "second")):
        book = openpyxl.Workbook()
        if title == "first":
            book.active["A1"], book.active["B1"] = 7, "x"
            book.active["A2"], book.active["B2"] = 8, "=A2*2"
        book.save(path)

    def clip(*arguments, text=None):
        command = ["xclip", "-selection", "clipboard", *arguments]
        if text is None:
            return subprocess.run(command, env=session.env, capture_output=True, check=True,
                                  timeout=10).stdout
        # xclip stays behind to serve the selection until another program takes it.
        subprocess.Popen(command, env=session.env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(
                             text.encode())
        time.sleep(0.3)

    def editing(window):
        x, y = session.origin(window)
        session.xdotool("mousemove", "--sync", str(x + EDIT_MODE_SWITCH[0]),
                        str(y + EDIT_MODE_SWITCH[1]), "click", "1")
        time.sleep(0.3)

    def saved(path, keys):
        before = path.stat().st_mtime_ns
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: path.stat().st_mtime_ns != before, 20, f"the save of {path.name}")
        time.sleep(0.3)
        sheet = openpyxl.load_workbook(path).worksheets[0]
        return [sheet[key].value for key in keys]

    session.configure()
    first = session.start(first_book)
    second = None
    try:
        window = session.window("first")
        editing(window)
        clip("-i", text="p\tq\r\n3\t=C3+1")
        for key in ("Right", "Right", "Down", "Down"):
            session.xdotool("key", key)
        session.xdotool("key", "ctrl+v")
        time.sleep(0.5)
        session.screenshot("clipboard-text-pasted.png")
        values = saved(first_book, ("C3", "D3", "C4", "D4"))
        if values != ["p", "q", 3, "=C3+1"]:
            raise Failure(f"the pasted text reads back as {values!r}")

        for key in ("Up", "Up", "Up", "Left", "Left", "Left"):
            session.xdotool("key", key)
        session.xdotool("key", "shift+Right", "shift+Down")
        session.xdotool("key", "ctrl+c")
        time.sleep(0.5)
        text = clip("-o").decode()
        if text != "7\tx\r\n8\t16":
            raise Failure(f"xclip reads {text!r} after the copy")

        second = session.start(second_book)
        other = session.window("second")
        editing(other)
        for key in ("Down", "Right"):
            session.xdotool("key", key)
        session.xdotool("key", "ctrl+v")
        time.sleep(0.5)
        session.screenshot("clipboard-record-pasted.png")
        values = saved(second_book, ("B2", "C2", "B3", "C3"))
        if values != [7, "x", 8, "=B3*2"]:
            raise Failure(f"the record pasted in the second window reads back as {values!r}")
    finally:
        session.stop(first)
        if second is not None:
            session.stop(second)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("ombrel", type=pathlib.Path)
    parser.add_argument("--artefacts", type=pathlib.Path,
                        default=pathlib.Path.cwd() / "ombrel-end-to-end")
    arguments = parser.parse_args()

    missing = [tool for tool in ("Xvfb", "xdotool", "xclip", "import")
               if not shutil.which(tool)]
    for module in ("openpyxl", "PIL"):
        try:
            importlib.import_module(module)
        except ImportError:
            missing.append(module)
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    arguments.artefacts.mkdir(parents=True, exist_ok=True)

    display = Display()
    failures = []
    try:
        with tempfile.TemporaryDirectory() as scratch:
            session = Session(arguments.ombrel.resolve(), display, pathlib.Path(scratch),
                              arguments.artefacts)
            checks = [
                ("new document", lambda: new_document(session, "new-document.png")),
                ("dark appearance", lambda: new_document(
                    session, "dark-appearance.png", **{"workbook-appearance": "dark"})),
                ("edit and save", lambda: edit_and_save(session)),
                ("zoom levels", lambda: zoom_levels(session)),
                ("unreadable file", lambda: unreadable_file(session)),
                ("sheet manager", lambda: sheet_manager(session)),
                ("formula bar", lambda: formula_bar(session)),
                ("context menu rows", lambda: context_menu_rows(session)),
                ("column resize", lambda: column_resize(session)),
                ("shortcut help", lambda: shortcut_help(session)),
                ("clipboard", lambda: clipboard(session)),
            ]
            for name, check in checks:
                try:
                    check()
                    print(f"ok: {name}")
                except (Failure, subprocess.SubprocessError) as failure:
                    failures.append(f"{name}: {failure}")
                    print(f"FAILED: {name}: {failure}")
    finally:
        display.stop()
    print(f"screenshots in {arguments.artefacts}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
