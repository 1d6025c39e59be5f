#!/usr/bin/env python3
"""Drives the real Ombrel program on an X server of its own, as a user would.

    python3 scripts/ombrel-end-to-end.py OMBREL [--artefacts DIR] [--corpus DIR] [--only TEXT]
                                         [--hold-call LIBRARY]

OMBREL is the built program (build/dev/Tavelle/app/ombrel). Each run starts Xvfb, points the
program's settings at a scratch configuration folder and checks:

1. a new document opens a window with a near-white toolbar (screenshot new-document.png);
2. with "workbook-appearance" dark, the toolbar is near black (screenshot dark-appearance.png);
   the new document's window resized to 1,280, 1,100, 1,099, 760 and 759 pixels wide shows
   the quick format group from 1,100 on and Count and Sum from 760 on, changing exactly there
   (screenshots layout-*.png); an XLSX opened for viewing has the amber toolbar with the
   viewing-mode banner (screenshot viewing-mode.png);
3. the render fixture opens for viewing, and its cells A1:H24 meet the rendering harness's
   per-cell expectations of LibreOffice's drawing (screenshot fixture.png);
   a click on the banner's Edit, typing 12, Return and Ctrl+S save the file, and openpyxl reads
   12 in A1 (screenshot edited-cell.png);
   the fixture at zoom 1, then pinched with Ctrl+wheel to 0.25 and 4: at each zoom the header
   strips are 52 x 32 points (69 x 43 pixels) and the grid lines one pixel wide (screenshots
   zoom-*.png);
   a workbook of default rows and columns draws them 20 and 64 pixels apart at zoom 1, a point
   being 96 / 72 pixels on Xvfb's screen (screenshot defaults.png), and one whose base column
   width is 10 with no default width draws its rows 20 and its columns 72 to 82 pixels apart
   (base-ten.png); Complex01 from the corpus
   (--corpus, skipped without it) shows every line of C4's wrapped text in its 135-point row
   (screenshot wrapped-row.png);
4. an unreadable file, a legacy .xls, an .ods and an .xlsb each show exactly one alert
   (unreadable-alert-*.png); once it is dismissed the program exits with status 1.
5. on a three-sheet workbook in editing mode, the sheet manager opens from "All Sheets"; the
   third row's handle is dragged onto the first row and that sheet coloured red from its row
   menu; the manager shows the new order with a red sheet icon first (screenshot
   sheet-manager.png), and after Ctrl+S openpyxl reads the order and the tab colour;
5b. on openpyxl's workbook of two sheets (its relationships prefix declared on each sheet
   entry) in editing mode, a click on the tab bar's "+" adds a sheet, where 5 typed into A1
   raises no alert (add-sheet-typed.png); after Ctrl+S openpyxl reads three sheets and 5 in
   A1 of the third;
6. on a new workbook in editing mode, a click on the formula bar, typing 12 and Return put 12
   in A1 and move the selection to A2 (screenshot formula-bar.png); then "hello", typed 5 ms
   a key into a fresh edit in the bar, arrives whole: after Return and Ctrl+S openpyxl reads 12
   in A1 and "hello" in A2;
6b. on a workbook opened for editing, =SUM( typed in the formula bar, a click on C2 and a
   Shift-click on C5 draw a dashed blue box over C2:C5 (screenshot formula-pointing.png), and
   after ")", Return and Ctrl+S openpyxl reads =SUM(C2:C5) in A1;
7. on a workbook of three texts in A1:A3 opened for editing, a click on A2 and a secondary click
   on it open the grid's menu; its Rows submenu's "Insert Rows Above" leaves row 2 empty with
   the texts in rows 1, 3 and 4 (screenshot inserted-row.png), and openpyxl reads them so after
   Ctrl+S;
7b. on a workbook with texts in A10 and A12 opened for editing, a double click on the first
   sheet tab opens its Rename with the name selected, where a new name typed over it and
   Return rename it (rename-typed.png); with
   A12 selected, a right click on A10 and the menu's Clear Values clear A10 and keep A12
   (right-click-menu.png, right-click-cleared.png); Go to Cell opened with Ctrl+G twice, C3
   and then E7 typed over it, goes to E7, where a typed edit lands (go-to-twice.png); openpyxl
   reads the new name, an empty A10, "twelve" in A12 and the edit in E7 after Ctrl+S.
8. with the settings window open beside it, Help > Keyboard Shortcuts opens the shortcut help
   (screenshot shortcut-help.png); ticking "Swap Cut and Move shortcuts" in the settings window
   changes only the two key texts of the open help (shortcut-help-swapped.png) and is stored.
9. `ombrel data.csv bold.xlsx` for editing: a bold cell copied from the workbook and pasted into
   the CSV asks to save as an Excel workbook (screenshot csv-question.png); Escape leaves
   data.csv byte-identical; pasting again and accepting with Return brings the save panel, whose
   file name becomes data.xlsx beside the CSV; the new workbook opens in a window of its own
   (screenshot csv-exported.png), data.csv is still unchanged and openpyxl reads a bold A1.
10. on a workbook with texts in A1, A5 and A9 opened for editing, the grid's keys: Ctrl+Down
    from A1 stops on A5, A9 and A1048576 (each stop marked by an edit); 12 Return and abc Tab
    land in A1 and A2, and "hello" typed 5 ms a key arrives whole in B2 (keys-typed.png);
    Shift+arrows, Home, End and Shift+Page Down select what Ctrl+C then copies
    (keys-selection.png, keys-page.png); Alt+Page Down shows the second sheet, where Alt+Up
    inserts a row, Ctrl+Backspace deletes it and Alt+Shift+Down moves a row (keys-moved-row.png);
    openpyxl reads each edit after Ctrl+S.
11. on an empty workbook opened for editing, Insert > Insert Image puts a PNG at A1 and an SVG
    at E12 (pictures-inserted.png); a click and a drag move the PNG to D7
    (pictures-dragged.png); the SVG's colour well recolours it green (pictures-recoloured.png);
    after Ctrl+S openpyxl reads the pictures at D7 and E12 and the saved SVG holds the new
    colour.
12. on a workbook with a long text in B1 opened for editing, column B's header edge is dragged
    60 pixels to the right: the grid shows the wider column while the button is held (screenshot
    column-drag.png), and after the release and Ctrl+S openpyxl reads 119 / 7 characters (48
    points and 45 more, 60 pixels at 96 / 72 a point); a double click on the new edge fits the column to the
    text (screenshot column-fitted.png), and openpyxl reads a width between 25 and 60 after
    Ctrl+S.
13. on a workbook opened for editing, "=1+" typed in B5, then Tools > Functions: the guide
    lists a screenful of functions (guide-all.png) and four for "sum" (guide-sum.png), counted
    by their plus signs; a click on SUM's closes the guide and the formula goes on
    (guide-formula.png). Tools > Edit This Row on B3 starts in B3's field; B3 and C3 retyped
    and "Save Row" (row-editor.png, row-saved.png); openpyxl reads the row and =1+SUM(B2:B3)
    in B5 after Ctrl+S.
14. on a workbook of fruits in A2:A7 whose B cells are filled in each fruit's colour, Tools >
    Filter keeps apple and pear by keys: the probed fills show only their rows
    (filter-before.png, filter-panel.png, filter-applied.png) and the window title has no
    modified mark; a tap on the data map's last block (data-map.png) moves the focus to H30,
    where a typed edit lands (data-map-jumped.png); openpyxl reads it after Ctrl+S and no row
    hidden; then check 8's swap with the help open, over the filtered sheet
    (fruit-shortcut-help*.png).
15. a workbook openpyxl wrote with a two-colour SVG picture (its media and svgBlip added to the
    package) at C3:G14 opens for editing showing the SVG, not its grey fallback (svg-opened.png);
    a click selects it with its handles and colour wells (svg-selected.png); its bottom-right
    handle dragged 120 right and 30 down resizes it to 360 × 270 points, the height following
    the width (svg-resized.png); the first colour well recolours the blue half green
    (svg-recoloured.png); after Ctrl+S the saved SVG differs from the written one in that fill
    alone and openpyxl reads the anchor from C3 to J21 plus 24 points.
16. on a workbook opened for editing, a click on B2 and a Shift-click on C3 select B2:C3; the
    toolbar's Format opens the format inspector as a side pane right of the grid, whose Fill
    Color picker opens its palette (screenshot inspector-palette.png); its Accent 1 fills the
    four cells and the picker's bar shows it (screenshot inspector-side.png), and after Ctrl+S
    openpyxl reads a solid fill of theme colour 4 in B2:C3 and none in A1 and D4; with the
    window's right edge on the screen's, the palette's Accent 6 is still on the screen
    (screenshot inspector-palette-edge.png).
17. the corpus workbook of icon sets (from the folder --corpus names) opens for viewing with
    its traffic-light icons drawn in red, yellow and green in rows 2 to 11, the rows its rules
    cover, and no such colour above or below them (screenshot icon-sets.png).
17b. XlsxWriter's text box from the corpus, moved inside its anchor cells off the grid lines,
    shows its grey 0.75-point outline down both sides (screenshot text-box-outline.png).
18. on a new document, Go to Cell XFD1048576 shows column XFD and row 1048576 in the headers
    at once: Left and Right afterwards change nothing in the headers, which differ from A1's
    (screenshots go-to-far-cell*.png).
18a. a workbook with 400 characters without a space in C5: after Go to Cell C5 and after
    moving away, the window stays within the 1,600-pixel screen (long-word*.png).
18b. Gnumeric's workbook of 300 rows with row 1 frozen, saved scrolled to row 58, opens for
    viewing with row 1 alone frozen and the body from row 2; Page Down and Go to Cell A200
    scroll the body (to the filled rows 60 to 70, then row 200) while row 1 stays under the
    column headers and the body's first row starts whole right under it (screenshots
    frozen-scrolled-*.png).
19. a workbook with an SVG of two thin lines over C3:G14 opens for editing; with the picture
    selected and Edit Paths pressed, a click 4 points from a line selects that line (its anchor
    points show at its ends) and one 45 points from both selects neither (path-click-*.png).
20. on a workbook opened for editing with "below" in A2, "x" typed into A1 and left in the cell
    editor, Ctrl+Shift+K: the palette lists all twelve commands (palette-editing.png); its
    Insert Rows Above commits "x" and inserts a row (palette-inserted.png), and openpyxl reads
    x in A2 and "below" in A3 after Ctrl+S.
21. a workbook opened for editing and rewritten by openpyxl meanwhile: 12 typed into A1 and
    Ctrl+S ask before overwriting (changed-on-disk.png) and Escape leaves openpyxl's B2 in the
    file; a second ombrel on the file is told it is in use (file-in-use.png) and opens it for
    viewing; a refused Go to entry is titled Go to Cell (go-to-refused.png); a missing file's
    alert is a sentence (missing-file.png).
22. on a workbook of numbers in A1:E10 (A1 = 11, E4 = 45) opened for editing, "hello" typed
    into A1 without Return, then Ctrl+F, 45, Return, Return: Find commits "hello" to A1 before
    it selects E4 (find-while-editing.png), and openpyxl reads "hello" in A1 and 45 in E4
    after Ctrl+S.
23. on a workbook with "keep" in A1 and B2 and a picture over C3 opened for editing, a click
    selects the picture (delete-picture-selected.png) and Delete removes it and leaves the
    cells (delete-picture-deleted.png); the same for a rectangle inserted at E2 through Insert
    Shape (delete-shape-selected.png, delete-shape-deleted.png): openpyxl reads no picture and
    both texts after Ctrl+S, and the saved drawing holds no shape.
24. on a workbook opened for editing, the format inspector opened from the toolbar and the
    wheel turned down and up over its controls (inspector-wheel-*.png) changes no format:
    openpyxl reads no alignment, font size or fill in A1:D4 after Ctrl+S.
25. on a workbook of 1, 2 and 3 in A1:A3 opened for editing, "=SUM(A1:A3" typed into A4 is
    taken with its parenthesis closed and no alert shows (typed-formula.png); "1e400" and
    "1e300" typed below it: after Ctrl+S openpyxl reads =SUM(A1:A3), the text "1e400" and the
    number 1e300.
26. a workbook whose _rels/.rels is empty XML, with the setting to open for editing: the
    window shows its cells and one "Opened for Viewing" notice, never "Unable to Complete the
    Edit" (damaged-notice.png); after the notice is closed the window stays in viewing mode
    with no alert (damaged-viewing.png).
27. a workbook written as XlsxWriter writes one, with stored results (Data!A1 10, A2 20,
    A3 =SUM(A1:A2) stored 30, C3 =C1*3 stored 15, Report!A1 =Data!A3*2 stored 60): 100 typed
    into A1 and Ctrl+S (fresh-results.png); openpyxl's data_only read gives 120 in Data!A3, 240
    in Report!A1 and 15 in Data!C3, the formulas read as they were, and LibreOffice with its
    default settings (where installed) shows 120 in Data!A3.
28. Insert Rows Above (Alt+Up) on a workbook with a note and on the corpus's
    simple-monthly-budget (custom XML data): the alert, as Ctrl+C copies it, names the note's
    sheet or the custom XML data in words and holds no "xl/", "customXml/" or ".vml"
    (refusal-note.png, refusal-custom-xml.png).
29. a workbook whose second sheet's XML is cut in the middle of a cell: its one alert names the
    sheet ("The sheet “Notes” is damaged and cannot be read.") and holds no "malformed", "end
    tag" or byte offset outside its details (damaged-sheet.png).
30. on a workbook of two sheets opened for editing, Ctrl+Page Down, "second", Return, Ctrl+Page
    Up, "first", Return (ctrl-page-keys.png): after Ctrl+S openpyxl reads each word in A1 of
    its own sheet.
31. the lock beside a workbook planted as a link to a file elsewhere, a dangling link, a FIFO
    and a 2 GiB file: the "File in Use" question shows within 20 s (planted-lock-fifo.png), and
    nothing beside the workbook or elsewhere is created, written or removed.
32. two processes started 5 ms apart on one workbook: one edits it, the other is asked about
    the file in use (two-openers.png).
33. a workbook opened through a symbolic link and one whose name is 230 bytes, edited and saved
    with Ctrl+S: the file the link points at holds the edit, the link is still a link, and the
    long name saves.
34. a save held 4 s after its last check, just before its new file takes the workbook's place
    (renameat2), by a preloaded library (--hold-call, by default libcorvane-hold-call.so beside
    OMBREL, which the test build makes): the temporary file swapped meanwhile for a link to a private file elsewhere leaves that file's bytes and mode
    and the workbook a regular file with its bytes, and an alert names the workbook
    (held-swapped.png); openpyxl writing B2 meanwhile is asked about (held-changed.png) and kept
    with Escape; with nothing done meanwhile the save holds the 12 typed into A1; a workbook
    openpyxl makes at a new workbook's chosen name while its rename is held is asked about
    (held-made.png) and kept with Escape.
35. a workbook openpyxl wrote with A1:A5 = 1, 2, 30, 4, 5 and D3 =SUM(A1:A5*2) stored without
    a result, opened for editing: =SUM(A1:A5*2) typed into C3, Insert Rows Above (Alt+Up) on
    row 1 and Ctrl+S (array-formula-meaning.png); openpyxl's data_only read gives 84 in C4
    (the typed formula evaluates arrays) and 60 in D4 (the file's takes A3 alone), C4 reads as
    an array formula and D4 as the plain formula it was, both over A2:A6.
36. a new workbook saved with Ctrl+S by typing "report" in the save panel, in a folder where
    report.xlsx exists: the program asks about report.xlsx (typed-name-question.png), and
    neither Escape nor Return (its default) replaces it: the file keeps its bytes, no other
    file is made and the window is still untitled.
37. `ombrel x[*]y.xlsx` is titled with its whole name (names-bracket-star.png), and a workbook
    whose name holds the bytes FF FE, which are not UTF-8, opens from the command line titled
    with them as escapes, "a\\xFF\\xFEb" (names-not-utf8.png).
38. a workbook open for editing whose .~ombrel. lock is then removed: a second ombrel on it is
    asked about the file in use (removed-lock.png), and LibreOffice's lock beside it stays as
    the first program wrote it.
39. XlsxWriter's legacy array formula {=A2:A4*2} over C2:C4 (0 stored in C3 and C4) opened for
    editing: the formula bar shows with C3 and with C4 selected exactly what it shows with C2
    (array-formula-bar-*.png), and something else with G2, which holds 7.
40. `ombrel close.csv` for editing with =B2+B3 typed into A4 and not entered: Ctrl+W asks
    "Save as an Excel Workbook?" with Discard beside the copy and Cancel (csv-close.png), and
    Discard, its second button, closes the window and ends the program; close.csv keeps its
    bytes and no workbook is written.
41. a workbook openpyxl wrote with A1 = "a" and B1 = "b", opened for editing: Delete on A1,
    Ctrl+S held 4 s before its exchange (--hold-call), and Right and Delete meanwhile: once
    saved, the title keeps its mark; Ctrl+Z shows what the file holds and clears it, a second
    Ctrl+Z, back to the workbook as opened, brings it back (save-overlap-undone.png), and Ctrl+W
    asks "Save changes?" (save-overlap-close.png), which Escape answers: the window stays and
    the file holds A1 empty and B1 = "b".

Screenshots are `import -window root` captures kept in DIR (default: ombrel-end-to-end in the
current folder). Exits 77 (the test's skip code) when Xvfb, xdotool, ImageMagick's import or
openpyxl or Pillow is missing, 1 when a check fails.
"""
import argparse
import importlib.util
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "ExcelRendering/tests/testdata/fixtures/render-fixtures.xlsx"
# Two sheets as openpyxl writes them, the relationships prefix declared on each sheet entry.
OPENPYXL_TWO_SHEETS = ROOT / "ExcelEngine/tests/testdata/document/openpyxl-two-sheets.xlsx"
# One sheet, "Rows", as Gnumeric's ssconvert writes it: A1 "Header" and 2 to 300 in A2:A300,
# B1:D1 filled blue, B60:D70 green, B200:D200 red; row 1 frozen and the sheet saved scrolled to
# row 58 (a pane of ySplit 1 and topLeftCell A58). Made from a Gnumeric file of those cells
# whose sheet layout has TopLeft A58 and frozen panes at A2.
FROZEN_ROW_SCROLLED = ROOT / "Tavelle/app/tests/testdata/gnumeric-frozen-row-scrolled.xlsx"
RENDER_HARNESS = ROOT / "scripts/compare-render-with-libreoffice.py"
EXPECTATIONS = ROOT / "ExcelRendering/tests/testdata/libreoffice/expectations.json"
# Pixels per point at zoom 1 on Xvfb's 96-DPI screen (96 / 72), the pitch of default rows
# (15 points) and columns (48 points) there, and the colour of the borders the grid draws below
# its column headers and right of its row headers.
VIEW_SCALE = 96 / 72
ROW_PIXELS = 20
COLUMN_PIXELS = 64
HEADER_BORDER = (232, 232, 232)
SKIP = 77
SCREEN = "1600x1000x24"
# The viewing-mode banner's "Edit" in the middle of the toolbar under the menu bar, in pixels
# from the top-left corner of a 1280 × 820 window in viewing mode.
EDIT_MODE_SWITCH = (647, 32)
# The formula bar's display, from the window's top-left corner of a 1280 × 820 window.
FORMULA_DISPLAY = (400, 751)
# The band of the formula bar's display right of the function button, from the window's
# top-left corner of a 1280 × 820 window in editing mode: left, top, right, bottom.
FORMULA_TEXT_BAND = (160, 736, 1200, 766)
# One sheet as XlsxWriter writes it: 1, 2, 3 in A2:A4, the legacy array formula {=A2:A4*2} over
# C2:C4 with 0 stored in C3 and C4, the dynamic array =A2:A4*3 over E2:E4 and 7 in G2.
ARRAY_FORMULAS = ROOT / "Tavelle/app/tests/testdata/array-formulas.xlsx"
# The tab bar's "All Sheets" button, from the window's top-left corner; in the sheet manager,
# the drag handle's and the row menu's x and the rows' centres, from the manager's corner.
ALL_SHEETS = (22, 69)
# The middle of the first sheet tab, "Sheet", right of "All Sheets".
SHEET_TAB = (80, 69)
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
HELP_MENU = (232, 9)
SWAP_CUT_MOVE = (90, 175)
SETTINGS_PLACE = (900, 500)
# The Insert menu's title in the menu bar, its last item "Insert Image", and the colour well of
# an SVG picture of one colour in the picture bar, from the window's top-left corner.
INSERT_MENU = (100, 9)
INSERT_IMAGE_ITEM = (145, 187)
PICTURE_COLOR_WELL = (362, 684)
PICTURE_RED = (220, 30, 30)
# The fill of an inserted rectangle.
SHAPE_FILL = (0xD9, 0xE7, 0xFA)
# A point of the toolbar where no control stands, the band of the toolbar's controls and the
# band of the status bar's texts (rows from the window's top and bottom edges), for a window
# 820 pixels high.
TOOLBAR_SPOT = (200, 30)
TOOLBAR_BAND = (18, 44)
STATUS_BAND = (16, 4)
# The toolbar's Format button, the Fill Color picker of the side inspector (270 pixels wide at
# the window's right edge, after a divider), its colour bar, and Accent 1 in the
# picker's palette, from the window's top-left corner of a 1280 × 820 window; openpyxl's theme
# has these accents.
FORMAT_BUTTON = (1080, 32)
INSPECTOR_WIDTH = 270
INSPECTOR_FILL_PICKER = (1108, 371)
INSPECTOR_FILL_BAR = (1108, 380)
PALETTE_ACCENT_1 = (1202, 449)
ACCENT_1 = (0x4F, 0x81, 0xBD)
ACCENT_6 = (0xF7, 0x96, 0x46)
# The toolbar's colours: amber in viewing mode, near white and near black in editing mode.
VIEWING_TOOLBAR = (255, 199, 71)
LIGHT_TOOLBAR = (250, 250, 250)
DARK_TOOLBAR = (27, 33, 40)
# The row editor's "Save Row", from that window's corner.
SAVE_ROW = (275, 616)
# The picture bar's "Edit Paths" for an SVG picture of two colours, from the window's corner.
EDIT_PATHS = (477, 684)


def pixels(points):
    """The pixels `points` take at zoom 1, rounded."""
    return round(points * VIEW_SCALE)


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
        # A process the X server refused, mapped to the one started again in its place.
        self.replacements = {}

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

    def keys(self, *names):
        """Presses each key in turn, with the pause a hand leaves between keys."""
        for name in names:
            self.xdotool("key", name)
            time.sleep(0.15)

    def closed(self, name, window):
        """Waits until no window named `name` shows, then gives the keys back to `window`:
        without a window manager nobody else does."""
        wait_for(lambda: not self.visible_windows(name), 20, f"the {name!r} window to close")
        self.xdotool("windowfocus", "--sync", window)
        time.sleep(0.3)

    def visible_windows(self, name="."):
        return self.xdotool("search", "--onlyvisible", "--name", name, check=False)

    def start(self, *files, env=None):
        """Starts the program on `files`, with the variables of `env` added to its
        environment."""
        self.files = files
        self.extra_env = env or {}
        self.last = subprocess.Popen([str(self.ombrel), *map(str, files)],
                                     env=dict(self.env, **self.extra_env),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.started.append(self.last)
        return self.last

    def window(self, name, attempts=3):
        # Generous: a loaded CI machine has taken over 20 s to map a window that needs under one.
        last = self.last
        found = wait_for(lambda: self.visible_windows(name) or last.poll() is not None, 60,
                         f"a window named {name!r}")
        if found is True:
            printed = last.stderr.read().decode(errors="replace").strip()[-2000:]
            # A busy X server has refused a connection now and then; that is not the program's
            # fault, so it is started again (`running` finds the new process and `stop` ends it).
            if attempts > 1 and "could not connect to display" in printed:
                time.sleep(2)
                self.replacements[last] = self.start(*self.files, env=self.extra_env)
                return self.window(name, attempts - 1)
            raise Failure(f"the program ended with status {last.returncode} before a window named"
                          f" {name!r} appeared: {printed or 'it printed nothing'}")
        window = found[0]
        self.xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)  # the first paint after mapping
        return window

    def geometry(self, window):
        """The window's X, Y, WIDTH and HEIGHT in pixels."""
        fields = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
            capture_output=True, text=True, check=True).stdout.split())
        return {key: int(fields[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}

    def origin(self, window):
        geometry = self.geometry(window)
        return geometry["X"], geometry["Y"]

    def screenshot(self, name):
        path = self.artefacts / name
        subprocess.run(["import", "-display", self.display.name, "-window", "root", str(path)],
                       check=True, env=self.env)
        return path

    def running(self, process):
        """The process showing the windows `process` was started for: `process`, or the one
        started again in its place. Qt ends a refused process with SIGABRT, so a status read from
        `process` itself after a restart is that refusal, not the program's own."""
        while process in self.replacements:
            process = self.replacements[process]
        return process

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


def near(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour[:3], expected))


def ink(image, box, background):
    """The pixels of `box` (left, top, right, bottom) that differ clearly from `background`."""
    region = image.crop(box).convert("RGB")
    return sum(1 for pixel in region.getdata() if not near(pixel, background, 40))


def toolbar_colour(session, shot, expected, what):
    from PIL import Image

    image = Image.open(session.screenshot(shot)).convert("RGB")
    found = image.getpixel(TOOLBAR_SPOT)
    if not near(found, expected):
        raise Failure(f"the toolbar is {found} {what}, not {expected}")


def new_document_toolbar(session, shot, colour, **preferences):
    session.configure(**preferences)
    process = session.start()
    try:
        session.window("Untitled")
        toolbar_colour(session, shot, colour, "in a new document")
    finally:
        session.stop(process)


def window_layout(session):
    """A new document alone, resized across 1,100 and 760 pixels (a point is a pixel here):
    the quick format group goes below 1,100 and Count and Sum below 760, exactly there; an
    XLSX opened for viewing has the amber toolbar and its banner."""
    from PIL import Image

    session.configure()
    process = session.start()
    try:
        window = session.window("Untitled")
        x, y = session.origin(window)
        counts = {}
        for width in (1280, 1100, 1099, 760, 759):
            session.xdotool("windowsize", "--sync", window, str(width), "820")
            time.sleep(0.6)
            image = Image.open(session.screenshot(f"layout-{width}.png")).convert("RGB")
            background = image.getpixel((x + 5, y + TOOLBAR_SPOT[1]))
            status = image.getpixel((x + 5, y + 820 - STATUS_BAND[1]))
            counts[width] = (
                ink(image, (x, y + TOOLBAR_BAND[0], x + width, y + TOOLBAR_BAND[1]), background),
                ink(image, (x, y + 820 - STATUS_BAND[0] - 14, x + width // 2,
                            y + 820 - STATUS_BAND[1]), status))
        print(f"toolbar and status ink by width: {counts}")
        if not counts[1100][0] > counts[1099][0] + 100:
            raise Failure(f"the quick format group does not go below 1,100 pixels: {counts}")
        if counts[1280][0] != counts[1100][0]:
            raise Failure(f"the toolbar differs between 1,280 and 1,100 pixels: {counts}")
        if not counts[760][1] > counts[759][1] + 100:
            raise Failure(f"Count and Sum do not go below 760 pixels: {counts}")
        if counts[1099][1] != counts[760][1]:
            raise Failure(f"the status bar differs between 1,099 and 760 pixels: {counts}")
    finally:
        session.stop(process)

    book = session.work / "viewing.xlsx"
    shutil.copyfile(FIXTURE, book)
    process = session.start(book)
    try:
        window = session.window("viewing")
        x, y = session.origin(window)
        image = Image.open(session.screenshot("viewing-mode.png")).convert("RGB")
        found = image.getpixel((x + TOOLBAR_SPOT[0], y + TOOLBAR_SPOT[1]))
        if not near(found, VIEWING_TOOLBAR):
            raise Failure(f"the viewing-mode toolbar is {found}, not {VIEWING_TOOLBAR}")
        # The banner's brown border around "Edit".
        edge = [image.getpixel((x + px, y + EDIT_MODE_SWITCH[1]))
                for px in range(EDIT_MODE_SWITCH[0] - 40, EDIT_MODE_SWITCH[0] + 40)]
        if not any(near(pixel, (64, 36, 3), 40) for pixel in edge):
            raise Failure("the viewing-mode banner's Edit button is not in the toolbar")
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
        # Tall enough for A1:H24 at 96 / 72 pixels a point.
        session.xdotool("windowsize", "--sync", window, "1280", "980")
        time.sleep(0.5)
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
    """Checks one screenshot of the fixture at `zoom`: the header strips are 52 x 32 points and
    the grid lines across an empty part of the sheet are one pixel wide. Returns what differs."""
    x0, y0 = window
    failures = []
    # The row header's right border along a row of cells, the column header's bottom border down
    # the header corner (left of the select-all symbol in its middle), and the corner's fill
    # above it up to the grid's top.
    corner_x = x0 + 6
    # Along a few neighbouring rows of pixels, since one may run along a row label's border.
    across = max((x for x in (next((x for x in range(x0, x0 + 200)
                                    if image.getpixel((x, y0 + y))[:3] == HEADER_BORDER), None)
                              for y in range(300, 310)) if x is not None), default=None)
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
    if (width, height) != (pixels(52), pixels(32)):
        failures.append(f"zoom {zoom}: the headers are {width} x {height}, not"
                        f" {pixels(52)} x {pixels(32)}")
    # Empty cells far from the used range, within the laid-out sheet: every grid line is one
    # pixel. Each scan runs between two lines of the other direction.
    probe_x, probe_y = x0 + (400 if zoom < 1 else 1000), y0 + 600

    def scan(points):
        return [image.getpixel(point) for point in points]

    # The scan with the least ink: it runs between two lines of the other direction and clear
    # of the descenders of text that ends just above a line.
    def between_lines(lines):
        return min(lines, key=lambda line: sum(min(p[:3]) < 250 for p in line))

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


def grid_lines(image, start, down, length):
    """The offsets of the one-pixel grid lines along `length` pixels of `image` from `start`,
    down or across, over empty cells: grey pixels lighter than text, with white on both
    sides."""
    x, y = start
    grey = [200 <= min(image.getpixel((x, y + i) if down else (x + i, y))[:3]) < 250
            for i in range(length)]
    return [i for i in range(1, len(grey) - 1) if grey[i] and not grey[i - 1] and not grey[i + 1]]


def point_scale(session):
    """A workbook of default rows and columns at zoom 1 on the 96-DPI screen: a point takes
    96 / 72 pixels, so rows of 15 points are drawn 20 pixels apart and columns of 48 points 64.
    A workbook whose base column width is 10 characters, with no default width, draws its
    columns 72 to 82 pixels apart (the base's 10.71 characters) and its rows still 20."""
    import openpyxl

    for name, base, columns_apart in (("defaults", 8, (COLUMN_PIXELS, COLUMN_PIXELS)),
                                      ("base-ten", 10, (72, 82))):
        book = session.work / f"{name}.xlsx"
        workbook = openpyxl.Workbook()
        workbook.active["A1"] = "x"
        workbook.active.sheet_format.baseColWidth = base
        workbook.save(book)
        session.configure()
        process = session.start(book)
        try:
            origin, image = shown_grid(session, name)
            # Down column B or C and along row 4, all empty, from A1's corner.
            rows = grid_lines(image, (origin[0] + 150, origin[1]), True, 400)
            columns = grid_lines(image, (origin[0], origin[1] + 70), False, 600)
            steps = {"rows": sorted(set(b - a for a, b in zip(rows, rows[1:]))),
                     "columns": sorted(set(b - a for a, b in zip(columns, columns[1:])))}
            print(f"{name}: grid line steps {steps}")
            low, high = columns_apart
            if (steps["rows"] != [ROW_PIXELS] or not steps["columns"]
                    or steps["columns"][0] < low or steps["columns"][-1] > high):
                raise Failure(f"{name}: default rows and columns are drawn {steps['rows']} and"
                              f" {steps['columns']} pixels apart, not {ROW_PIXELS} and"
                              f" {low} to {high}")
        finally:
            session.stop(process)


def wrapped_row(session, corpus):
    """Complex01's C4, wrapped text at the bottom of a 135-point row, shows every line: no text
    touches the row's top or bottom line (screenshot wrapped-row.png)."""
    complex01 = corpus / "Open-XML-SDK/Complex01.xlsx"
    if not complex01.exists():
        print(f"skipped: {complex01} is missing")
        return
    book = session.work / "wrapped-row.xlsx"
    shutil.copyfile(complex01, book)
    session.configure()
    process = session.start(book)
    try:
        origin, image = shown_grid(session, "wrapped-row")
        # Column B is empty in rows 1 to 6: its grid lines are the row boundaries. Row 4's middle
        # is empty in A and B: their grid lines give the columns' pitch (all of default width).
        rows = grid_lines(image, (origin[0] + 130, origin[1]), True, 400)
        if len(rows) < 4:
            raise Failure(f"row boundaries {rows} were not found")
        top, bottom = origin[1] + rows[2], origin[1] + rows[3]
        columns = grid_lines(image, (origin[0], (top + bottom) // 2), False, 180)
        if not columns:
            raise Failure("column boundaries were not found")
        pitch = columns[0] + 1
        left, right = origin[0] + 2 * pitch, origin[0] + 3 * pitch - 1
        inked = [y for y in range(top + 1, bottom)
                 if any(min(image.getpixel((x, y))[:3]) < 160 for x in range(left + 1, right))]
        lines = sum(1 for y, after in zip(inked, inked[1:] + [None]) if after != y + 1)
        print(f"C4 from {top} to {bottom}: {lines} lines of text, ink from "
              f"{inked[0] if inked else None} to {inked[-1] if inked else None}")
        if bottom - top != round(135 * VIEW_SCALE):
            raise Failure(f"row 4 is {bottom - top} pixels high, not {round(135 * VIEW_SCALE)}")
        if lines < 5 or inked[0] < top + 3 or inked[-1] > bottom - 2:
            raise Failure(f"C4's wrapped text is cut: {lines} lines, ink from {inked[0] - top}"
                          f" to {inked[-1] - top} pixels in a row {bottom - top} high")
    finally:
        session.stop(process)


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


# The first reference colour of a formula (blue) in the light appearance, and the dash of the
# reference pointed last: 5 pixels on, 3 off at zoom 1.
REFERENCE_BLUE = (0x1F, 0x6F, 0xEB)


def dashed_box(image, area):
    """The bounding box of the reference blue's outline within `area` (left, top, right,
    bottom) and the runs along its top edge, or None when no pixel is that blue."""
    left, top, right, bottom = area
    found = [(x, y) for y in range(top, bottom) for x in range(left, right)
             if all(abs(a - b) <= 12 for a, b in zip(image.getpixel((x, y))[:3], REFERENCE_BLUE))]
    if not found:
        return None
    xs = [x for x, _ in found]
    ys = [y for _, y in found]
    box = (min(xs), min(ys), max(xs), max(ys))
    edge = [(x, box[1]) in set(found) for x in range(box[0], box[2] + 1)]
    runs, length = [], 0
    for on in edge + [False]:
        if on:
            length += 1
        elif length:
            runs.append(length)
            length = 0
    return box, runs


def formula_pointing(session):
    """Types =SUM( in the formula bar, clicks C2 and Shift-clicks C5: the draft takes C2:C5 and
    the grid outlines C2:C5 with a dashed box; the formula then closes and is saved."""
    import openpyxl
    from PIL import Image

    book = session.work / "pointing.xlsx"
    created = openpyxl.Workbook()
    sheet = created.active
    # Columns of 75 points and rows of 20: C2 starts 150 x 20 points from A1.
    for letter in "ABCDEFGH":
        sheet.column_dimensions[letter].width = 95 / 7
    for row in range(1, 30):
        sheet.row_dimensions[row].height = 20
    created.save(book)
    before = book.stat().st_mtime_ns
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("pointing")
        x, y = session.origin(window)
        origin = cell_area_origin(
            Image.open(session.screenshot("pointing-start.png")).convert("RGB"), (x, y))
        if origin is None:
            raise Failure("the grid's header borders were not found")
        ox, oy = origin
        session.xdotool("mousemove", "--sync", str(x + FORMULA_DISPLAY[0]),
                        str(y + FORMULA_DISPLAY[1]), "click", "1")
        time.sleep(0.3)
        session.xdotool("type", "--delay", "50", "=SUM(")
        time.sleep(0.3)
        session.xdotool("mousemove", "--sync", str(ox + pixels(187)), str(oy + pixels(30)),
                        "click", "1")
        time.sleep(0.5)
        session.xdotool("mousemove", "--sync", str(ox + pixels(187)), str(oy + pixels(90)))
        session.xdotool("keydown", "shift", "click", "1", "keyup", "shift")
        time.sleep(0.6)
        image = Image.open(session.screenshot("formula-pointing.png")).convert("RGB")
        # Right of column A: the focus frame on A1 is drawn in the accent colour, which can be
        # as blue as the first reference colour.
        found = dashed_box(image, (ox + 120, oy, ox + 600, oy + 400))
        if found is None:
            raise Failure("no reference box was drawn")
        box, runs = found
        expected = (ox + pixels(150), oy + pixels(20), ox + pixels(225) - 1,
                    oy + pixels(100) - 1)
        print(f"reference box {box} (expected about {expected}), top edge runs {runs}")
        if any(abs(a - b) > 2 for a, b in zip(box, expected)):
            raise Failure(f"the reference box lies at {box}, not over C2:C5 at {expected}")
        if len(runs) < 4 or max(runs) > 7:
            raise Failure(f"the reference box's top edge is not dashed: runs {runs}")
        session.xdotool("type", "--delay", "50", ")")
        session.xdotool("key", "Return")
        time.sleep(0.3)
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        value = openpyxl.load_workbook(book).worksheets[0]["A1"].value
        if value != "=SUM(C2:C5)":
            raise Failure(f"openpyxl reads {value!r} in A1, not '=SUM(C2:C5)'")
    finally:
        session.stop(process)


def unreadable_file(session):
    import zipfile

    # A text named as a workbook, a legacy compound file, an OpenDocument package and a binary
    # workbook's package.
    legacy = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(1016)
    opendocument = session.work / "sheet.ods"
    with zipfile.ZipFile(opendocument, "w") as package:
        package.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        package.writestr("content.xml", "<office:document-content/>")
    binary = session.work / "binary.xlsb"
    with zipfile.ZipFile(binary, "w") as package:
        package.writestr("[Content_Types].xml",
                         '<Types><Default Extension="bin" ContentType="application/'
                         'vnd.ms-excel.sheet.binary.macroEnabled.main"/></Types>')
        package.writestr("xl/workbook.bin", b"\x83\x01\x00")
    files = [("unreadable.xlsx", b"this is not a workbook"), ("legacy.xls", legacy),
             ("sheet.ods", opendocument.read_bytes()), ("binary.xlsb", binary.read_bytes())]
    session.configure()
    for name, content in files:
        bad = session.work / name
        bad.write_bytes(content)
        process = session.start(bad)
        try:
            alert = session.window("Ombrel")
            time.sleep(0.5)
            shown = session.visible_windows()
            if len(shown) != 1:
                raise Failure(f"{len(shown)} windows are shown for {name}, not one alert")
            session.screenshot(f"unreadable-alert-{bad.stem}.png")
            session.xdotool("windowfocus", "--sync", alert)
            session.xdotool("key", "Return")
            program = session.running(process)
            status = program.wait(timeout=20)
            if status != 1:
                printed = program.stderr.read().decode(errors="replace").strip()[-2000:]
                raise Failure(f"ombrel exits with status {status} after the alert, not 1: "
                              f"{printed or 'it printed nothing'}")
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


def last_ink_on_row(image, y, start, end, background):
    """The middle of the last run of pixels unlike `background` on row `y` between `start` and
    `end`, or None."""
    last = None
    x = start
    while x < end:
        if not near(image.getpixel((x, y)), background, 40):
            run = x
            while x < end and not near(image.getpixel((x, y)), background, 40):
                x += 1
            last = (run + x - 1) // 2
        x += 1
    return last


def added_sheet(session):
    import openpyxl
    from PIL import Image

    book = session.work / "openpyxl-two-sheets.xlsx"
    shutil.copyfile(OPENPYXL_TWO_SHEETS, book)
    before = book.stat().st_mtime_ns
    session.configure()
    process = session.start(book)
    try:
        window = session.window("openpyxl-two-sheets")
        x, y = session.origin(window)
        session.xdotool("mousemove", "--sync", str(x + EDIT_MODE_SWITCH[0]),
                        str(y + EDIT_MODE_SWITCH[1]), "click", "1")
        time.sleep(0.5)
        # The "+" stands after the tabs, wherever their names end: the last ink on the bar.
        shot = Image.open(session.screenshot("add-sheet-before.png")).convert("RGB")
        background = shot.getpixel((x + 600, y + SHEET_TAB[1]))
        plus = last_ink_on_row(shot, y + SHEET_TAB[1], x + ALL_SHEETS[0] + 30, x + 600,
                               background)
        if plus is None:
            raise Failure("no Add Sheet button on the tab bar")
        session.xdotool("mousemove", "--sync", str(plus), str(y + SHEET_TAB[1]), "click", "1")
        time.sleep(0.8)
        session.xdotool("type", "--delay", "50", "5")
        session.xdotool("key", "Return")
        time.sleep(0.5)
        session.screenshot("add-sheet-typed.png")
        if session.visible_windows("Unable"):
            raise Failure("an alert refused the typed 5 (add-sheet-typed.png)")
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        saved = openpyxl.load_workbook(book)
        if len(saved.sheetnames) != 3:
            raise Failure(f"openpyxl reads the sheets {saved.sheetnames}")
        value = saved.worksheets[2]["A1"].value
        if value != 5:
            raise Failure(f"openpyxl reads {value!r} in A1 of the third sheet, not 5")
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


def shown_grid(session, name):
    """A1's top-left pixel in the window named `name`, and the screenshot `name`.png."""
    from PIL import Image

    origin = shown_cell_origin(session, name)
    return origin, Image.open(session.artefacts / f"{name}.png").convert("RGB")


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
        # Rows are 20 points high: row 2 is 20 to 40 points below A1's top.
        a2 = (str(origin[0] + 10), str(origin[1] + pixels(30)))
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


def dialog_habits(session):
    import openpyxl

    book = session.work / "habits.xlsx"
    made = openpyxl.Workbook()
    sheet = made.active
    for row, text in ((10, "ten"), (12, "twelve")):
        sheet.cell(row=row, column=1, value=text)
    for row in range(1, 20):
        sheet.row_dimensions[row].height = 20
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)

    def cell(row):
        # Rows are 20 points high.
        return str(origin[0] + 10), str(origin[1] + pixels(20 * (row - 1) + 10))

    def save():
        before = book.stat().st_mtime_ns
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        return openpyxl.load_workbook(book)

    try:
        origin = shown_cell_origin(session, "habits")
        window = session.window("habits")
        x, y = session.origin(window)
        # A double click on the first tab opens its Rename; Return in the field renames.
        session.xdotool("mousemove", "--sync", str(x + SHEET_TAB[0]), str(y + SHEET_TAB[1]),
                        "click", "--repeat", "2", "--delay", "80", "1")
        # The name opens selected: what is typed replaces it.
        rename = session.window("Rename Sheet")
        session.xdotool("type", "--delay", "50", "Renamed")
        session.screenshot("rename-typed.png")
        session.keys("Return")
        session.closed("Rename Sheet", window)
        del rename

        # With A12 selected, a right click on A10 and Clear Values clears A10 only.
        session.xdotool("mousemove", "--sync", *cell(12), "click", "1")
        time.sleep(0.3)
        session.xdotool("mousemove", "--sync", *cell(10), "click", "3")
        time.sleep(0.5)
        session.screenshot("right-click-menu.png")
        # Flag Row, Flag Column, Copy, Cut, Move Cells, Paste, Paste Special, Clear Values.
        session.keys(*["Down"] * 8, "Return")
        time.sleep(0.5)
        session.screenshot("right-click-cleared.png")

        # Go to Cell twice, the second address typed over the kept one, then an edit there.
        for address in ("C3", "E7"):
            session.keys("ctrl+g")
            session.window("Go to Cell")
            session.xdotool("type", "--delay", "50", address)
            session.keys("Return")
            session.closed("Go to Cell", window)
        session.xdotool("type", "--delay", "50", "went")
        session.keys("Return")
        session.screenshot("go-to-twice.png")

        saved = save()
        names = saved.sheetnames
        active = saved.worksheets[0]
        read = {ref: active[ref].value for ref in ("A10", "A12", "C3", "E7")}
        if names[0] != "Renamed":
            raise Failure(f"openpyxl reads the sheets {names!r} after Return in Rename")
        expected = {"A10": None, "A12": "twelve", "C3": None, "E7": "went"}
        if read != expected:
            raise Failure(f"openpyxl reads {read!r}, not {expected!r}")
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
        # Columns are 48 points: B's right edge is 96 points right of A's left edge, its resize
        # zone its last 5 points; the column headers are the 32 points above A1.
        edge_x, header_y = origin[0] + pixels(96) - 2, origin[1] - pixels(16)
        session.xdotool("mousemove", "--sync", str(edge_x), str(header_y), "mousedown", "1")
        for step in range(1, 7):
            session.xdotool("mousemove", "--sync", str(edge_x + 10 * step), str(header_y))
            time.sleep(0.05)
        time.sleep(0.5)
        shot = Image.open(session.screenshot("column-drag.png")).convert("RGB")
        # The header strip follows the preview: B's right border has moved to the new edge, 60
        # pixels (45 points at 96 / 72 a point) further.
        border = [x for x in range(origin[0] + pixels(100), origin[0] + pixels(220))
                  if shot.getpixel((x, header_y))[:3] == HEADER_BORDER]
        expected = origin[0] + pixels(96) + 60 - 1
        if not border or abs(border[0] - expected) > 1:
            raise Failure(f"during the drag B's header border is at {border[:1]}, not"
                          f" {expected}")
        session.xdotool("mouseup", "1")
        time.sleep(0.5)
        dragged = saved_width(book.stat().st_mtime_ns)
        # 48 + 60 / VIEW_SCALE points, in characters of 7 pixels of 0.75 points plus 5 pixels.
        characters = ((48 + 60 / VIEW_SCALE) / 0.75 - 5) / 7
        if dragged is None or abs(dragged - characters) > 1e-6:
            raise Failure(f"openpyxl reads {dragged!r} for column B after the drag, not"
                          f" {characters}")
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


def swap_with_help_open(session, window, shots="shortcut-help"):
    """With the settings window open beside `window`, Help > Keyboard Shortcuts opens the help
    (screenshot SHOTS.png); ticking the swap in the settings window changes only the two key texts
    of the open help (SHOTS-swapped.png) and is stored."""
    from PIL import Image, ImageChops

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
    before = Image.open(session.screenshot(f"{shots}.png")).convert("RGB").crop(box)
    sx, sy = session.origin(settings)
    session.xdotool("mousemove", "--sync", str(sx + SWAP_CUT_MOVE[0]),
                    str(sy + SWAP_CUT_MOVE[1]), "click", "1")
    time.sleep(0.5)
    after = Image.open(session.screenshot(f"{shots}-swapped.png")).convert("RGB")
    changed = ImageChops.difference(before, after.crop(box)).getbbox()
    # Only the keys of Cut and Move Cells change: two rows of the right-hand column.
    if changed is None:
        raise Failure("the open help still shows the old keys after the swap")
    if changed[3] - changed[1] > 60 or changed[0] < 200:
        raise Failure(f"the swap changed more of the help than two key texts: {changed}")
    stored = (session.work / "config" / "Ombrel" / "Ombrel.conf").read_text()
    if "swap-cut-and-move=true" not in stored:
        raise Failure("the swap was not stored")


def shortcut_help(session):
    session.configure()
    process = session.start()
    try:
        swap_with_help_open(session, session.window("Untitled"))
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


def csv_export(session):
    import openpyxl

    data = session.work / "data.csv"
    data.write_bytes(b"a,b\r\n1,2\r\n")
    original = session.work / "data-original.csv"
    shutil.copyfile(data, original)
    bold = session.work / "bold.xlsx"
    made = openpyxl.Workbook()
    made.active["A1"] = "strong"
    made.active["A1"].font = openpyxl.styles.Font(bold=True)
    made.save(bold)
    exported = session.work / "data.xlsx"
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(data, bold)
    try:
        session.window("bold")
        session.xdotool("key", "ctrl+c")
        time.sleep(0.3)
        target = session.window("^data")
        for answer in ("Escape", "Return"):
            # Raised too: without a window manager the workbook's window would cover it.
            session.xdotool("windowraise", target)
            session.xdotool("windowfocus", "--sync", target)
            session.xdotool("key", "ctrl+v")
            session.window("Save as an Excel Workbook")
            if answer == "Escape":
                session.screenshot("csv-question.png")
            session.xdotool("key", answer)
            time.sleep(0.5)
            if subprocess.run(["cmp", "-s", str(data), str(original)]).returncode != 0:
                raise Failure(f"data.csv changed after {answer} in the question")
        session.window("^Save")
        session.xdotool("key", "ctrl+a")
        session.xdotool("type", "--delay", "20", str(exported))
        session.xdotool("key", "Return")
        wait_for(lambda: exported.exists(), 20, "the exported workbook")
        wait_for(lambda: len(session.visible_windows("^data")) >= 2, 20,
                 "a second window named data")
        time.sleep(0.5)
        session.screenshot("csv-exported.png")
        if subprocess.run(["cmp", "-s", str(data), str(original)]).returncode != 0:
            raise Failure("data.csv changed by the export")
        cell = openpyxl.load_workbook(exported).worksheets[0]["A1"]
        if cell.value != "strong" or not cell.font.bold:
            raise Failure(f"openpyxl reads {cell.value!r} (bold {cell.font.bold}) in A1")
    finally:
        session.stop(process)


def typing_in_a4(session, file, window, text):
    """Starts the program on `file` for editing and types `text` into A4 of its window named
    `window`, without entering it; the process, which the caller stops."""
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(file)
    try:
        session.window(window)
        session.keys("Down", "Down", "Down")
        session.xdotool("type", "--delay", "50", text)
    except BaseException:
        session.stop(process)
        raise
    return process


def csv_close_discard(session):
    data = session.work / "close.csv"
    original = b"a,b\r\n1,2\r\n3,4\r\n"
    data.write_bytes(original)
    process = typing_in_a4(session, data, "^close", "=B2+B3")
    try:
        session.keys("ctrl+w")
        session.window("Save as an Excel Workbook")
        session.screenshot("csv-close.png")
        # The copy, the default, has the keys; Discard is next.
        session.keys("Tab", "space")
        wait_for(lambda: session.running(process).poll() is not None, 20,
                 "the program to end with its window")
        if data.read_bytes() != original:
            raise Failure(f"close.csv holds {data.read_bytes()!r} after Discard")
        written = sorted(path.name for path in session.work.glob("close*.xlsx"))
        if written:
            raise Failure(f"Discard wrote {written}")
    finally:
        session.stop(process)


def grid_keyboard(session):
    import openpyxl

    book = session.work / "keys.xlsx"
    made = openpyxl.Workbook()
    made.active.title = "Keys"
    for row in (1, 5, 9):
        made.active.cell(row=row, column=1, value=f"a{row}")
    second = made.create_sheet("Second")
    for row in (1, 2, 3):
        second.cell(row=row, column=1, value=f"r{row}")
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)

    def keys(*names):
        for name in names:
            session.xdotool("key", name)
            time.sleep(0.15)

    def typed(text, delay="50"):
        session.xdotool("type", "--delay", delay, text)
        time.sleep(0.2)

    def copied():
        keys("ctrl+c")
        time.sleep(0.3)
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=session.env,
                              capture_output=True, check=True, timeout=10).stdout.decode()

    def saved(sheet, cells, expected, what):
        before = book.stat().st_mtime_ns
        keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.3)
        read = openpyxl.load_workbook(book)[sheet]
        values = [read[cell].value for cell in cells]
        if values != expected:
            raise Failure(f"{what}: openpyxl reads {values!r} in {sheet}!{','.join(cells)},"
                          f" not {expected!r}")

    try:
        session.window("keys")
        # Ctrl+Down from A1 stops on A5, then A9, then the last row; F2, End and "+" mark a stop.
        for _ in range(2):
            keys("ctrl+Down", "F2", "End")
            typed("+")
            keys("Return", "Up")
        keys("ctrl+Down")
        typed("end")
        keys("Return")
        saved("Keys", ("A1", "A5", "A9", "A1048576"), ["a1", "a5+", "a9+", "end"],
              "Ctrl+Down from A1")

        keys("ctrl+Home")
        typed("12")
        keys("Return")
        typed("abc")
        keys("Tab")
        typed("hello", delay="5")
        keys("Return")
        session.screenshot("keys-typed.png")
        saved("Keys", ("A1", "A2", "B2"), [12, "abc", "hello"], "typing")

        keys("ctrl+Home", "shift+Down", "shift+Right")
        session.screenshot("keys-selection.png")
        # A1:B2, then End and Home along row 2 from A2.
        found = [copied()]
        keys("ctrl+Home", "Down", "End")
        found.append(copied())
        keys("Home")
        found.append(copied())
        if found != ["12\t\r\nabc\thello", "hello", "abc"]:
            raise Failure(f"Shift+arrows, End and Home select what copies as {found!r}")
        keys("ctrl+Home", "shift+Next")
        session.screenshot("keys-page.png")
        lines = copied().split("\r\n")
        print(f"Shift+Page Down from A1 selects {len(lines)} rows")
        if len(lines) < 20 or lines[0] != "12" or lines[4] != "a5+" or lines[8] != "a9+":
            raise Failure(f"Shift+Page Down from A1 copies {lines[:10]!r}... ({len(lines)} rows)")

        keys("Escape", "alt+Next", "ctrl+Home", "Down", "alt+Up")
        saved("Second", ("A1", "A2", "A3", "A4"), ["r1", None, "r2", "r3"], "Alt+Up on A2")
        keys("ctrl+BackSpace")
        saved("Second", ("A1", "A2", "A3", "A4"), ["r1", "r2", "r3", None],
              "Ctrl+Backspace on A2")
        keys("alt+shift+Down")
        session.screenshot("keys-moved-row.png")
        saved("Second", ("A1", "A2", "A3", "A4"), ["r1", "r3", "r2", None],
              "Alt+Shift+Down on A2")
    finally:
        session.stop(process)


def key_aliases(session):
    """Ctrl+B, Ctrl+Y and Ctrl+D, checked in the saved file: keys only, so the check holds at
    any drawing scale of the grid."""
    import openpyxl

    book = session.work / "aliases.xlsx"
    made = openpyxl.Workbook()
    made.active.title = "Aliases"
    made.active["A1"] = "top"
    made.active["A5"] = "a5"
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)

    def saved(what):
        before = book.stat().st_mtime_ns
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, f"the save after {what}")
        time.sleep(0.3)
        return openpyxl.load_workbook(book)["Aliases"]

    try:
        session.window("aliases")
        session.keys("ctrl+Home", "ctrl+b")
        if not saved("Ctrl+B")["A1"].font.b:
            raise Failure("Ctrl+B on A1 does not save a bold A1")
        session.keys("ctrl+z")
        if saved("Ctrl+Z")["A1"].font.b:
            raise Failure("Ctrl+Z after Ctrl+B leaves A1 bold")
        session.keys("ctrl+y")
        if not saved("Ctrl+Y")["A1"].font.b:
            raise Failure("Ctrl+Y after Ctrl+Z does not make A1 bold again")
        session.keys("ctrl+Home", *["shift+Down"] * 4, "ctrl+d")
        sheet = saved("Ctrl+D")
        values = [sheet[f"A{row}"].value for row in range(1, 6)]
        if values != ["top"] * 5:
            raise Failure(f"Ctrl+D on A1:A5 saves {values!r}")
    finally:
        session.stop(process)


def click_at(session, point):
    session.xdotool("mousemove", "--sync", str(point[0]), str(point[1]), "click", "1")
    time.sleep(0.4)


def pixel(shot, point):
    from PIL import Image

    return Image.open(shot).convert("RGB").getpixel(point)


def drag(session, start, by, steps=10):
    """Presses the first button at `start` and moves `by` (x, y) in `steps` even steps before
    releasing it, as a hand would."""
    session.xdotool("mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
    for step in range(1, steps + 1):
        session.xdotool("mousemove", "--sync", str(start[0] + by[0] * step // steps),
                        str(start[1] + by[1] * step // steps))
        time.sleep(0.05)
    session.xdotool("mouseup", "1")
    time.sleep(0.5)


def pick_colour(session, well, colour):
    """Clicks the colour well at `well`, types `colour` (#rrggbb) into the colour dialog's HTML
    field and accepts it; then waits out the picture bar's delay before a recolour is stored."""
    click_at(session, well)
    session.window("Select Color")
    session.xdotool("key", "alt+h", "ctrl+a")
    session.xdotool("type", colour)
    session.xdotool("key", "Return")
    time.sleep(1.2)


def svg_media(book):
    """The bytes of every SVG part of the workbook's package."""
    import zipfile

    with zipfile.ZipFile(book) as archive:
        return [archive.read(name) for name in archive.namelist() if name.endswith(".svg")]


def pictures(session):
    """Insert > Insert Image puts a PNG at A1 and an SVG at E12, each path typed into the picture
    importer; a click selects the PNG and a drag moves it to D7; the SVG's colour well and the
    colour dialog's HTML field recolour it, which is stored 0.6 s later. openpyxl reads both
    pictures at their new cells after Ctrl+S, and the saved SVG holds the new colour."""
    import openpyxl
    from PIL import Image

    book = session.work / "pictures.xlsx"
    openpyxl.Workbook().save(book)
    png = session.work / "red.png"
    Image.new("RGB", (200, 100), PICTURE_RED).save(png)
    svg = session.work / "blue.svg"
    svg.write_text('<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" '
                   'viewBox="0 0 800 600"><rect width="800" height="600" fill="#2050D0"/></svg>')
    before = book.stat().st_mtime_ns
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("pictures")
        x, y = session.origin(window)
        origin = cell_area_origin(Image.open(session.screenshot("pictures-empty.png"))
                                  .convert("RGB"), (x, y))
        if not origin:
            raise Failure("the grid's headers are not where a window has them")

        def click(point):
            click_at(session, point)

        def insert_image(path):
            click((x + INSERT_MENU[0], y + INSERT_MENU[1]))
            click((x + INSERT_IMAGE_ITEM[0], y + INSERT_IMAGE_ITEM[1]))
            session.window("Insert Image")
            session.xdotool("type", "--delay", "20", str(path))
            session.xdotool("key", "Return")
            time.sleep(1.0)

        # Columns are 48 points wide and rows 15 high; `pixels` gives their screen size.
        insert_image(png)
        e12 = (origin[0] + pixels(4 * 48), origin[1] + pixels(11 * 15))
        click((e12[0] + 10, e12[1] + 5))
        insert_image(svg)
        shot = session.screenshot("pictures-inserted.png")
        # The PNG is 150 × 75 points at A1, the SVG 360 × 270 at E12.
        if pixel(shot, (origin[0] + pixels(75), origin[1] + pixels(37))) != PICTURE_RED:
            raise Failure("the PNG is not shown at A1")
        if not near(pixel(shot, (e12[0] + pixels(180), e12[1] + pixels(135))), (0x20, 0x50, 0xD0), 8):
            raise Failure("the SVG is not shown at E12")

        # A click selects the PNG; a drag in steps moves it 150 right and 100 down.
        start = (origin[0] + pixels(75), origin[1] + pixels(37))
        click(start)
        drag(session, start, (pixels(150), pixels(100)))
        shot = session.screenshot("pictures-dragged.png")
        if pixel(shot, (origin[0] + pixels(20), origin[1] + pixels(20))) == PICTURE_RED:
            raise Failure("the PNG is still at A1 after the drag")
        if pixel(shot, (origin[0] + pixels(170), origin[1] + pixels(110))) != PICTURE_RED:
            raise Failure("the PNG did not follow the drag")

        # The SVG selected, its one colour well opens the colour dialog.
        click((e12[0] + pixels(180), e12[1] + pixels(135)))
        pick_colour(session, (x + PICTURE_COLOR_WELL[0], y + PICTURE_COLOR_WELL[1]), "#20a040")
        shot = session.screenshot("pictures-recoloured.png")
        if not near(pixel(shot, (e12[0] + pixels(180), e12[1] + pixels(135))), (0x20, 0xA0, 0x40), 8):
            raise Failure("the SVG does not show its new colour")

        session.xdotool("windowfocus", "--sync", window)
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        cells = sorted((image.anchor._from.col, image.anchor._from.row)
                       for image in openpyxl.load_workbook(book).active._images)
        if cells != [(3, 6), (4, 11)]:
            raise Failure(f"openpyxl reads the pictures at {cells!r}, not D7 and E12")
        sources = svg_media(book)
        if len(sources) != 1 or b"#20A040" not in sources[0].upper():
            raise Failure("the saved SVG does not hold the new colour")
    finally:
        session.stop(process)


def bluish(pixel, margin):
    """Whether `pixel` is the interface's blue highlight, or a shade of it over a light ground."""
    return pixel[2] > pixel[0] + margin


def highlight_runs(image, box):
    """The vertical runs of pixel rows inside `box` (left, top, right, bottom) that hold the
    interface's blue highlight: one per plus sign of the function guide's listed rows. Each run is
    (top, bottom, a blue pixel's x)."""
    left, top, right, bottom = box
    runs = []
    for y in range(top, bottom):
        blue = next((x for x in range(left, right) if bluish(image.getpixel((x, y)), 80)),
                    None)
        if blue is None:
            continue
        if runs and runs[-1][1] == y - 1:
            runs[-1][1] = y
        else:
            runs.append([y, y, blue])
    return runs


def guide_and_row_editor(session):
    """A formula typed in B5 gains SUM from the function guide, then the row editor rewrites
    row 3; openpyxl reads both after Ctrl+S."""
    import openpyxl
    from PIL import Image

    book = session.work / "guide.xlsx"
    made = openpyxl.Workbook()
    made.active.title = "Guide"
    for row in (("Item", "Price", "Qty"), ("pen", 2, 3), ("ink", 5, 1)):
        made.active.append(row)
    made.save(book)
    before = book.stat().st_mtime_ns
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)

    keys = session.keys

    def plus_signs(shot, guide):
        gx, gy = session.origin(guide)
        # The list, below the search field and above "Done", at the rows' trailing edge.
        return highlight_runs(Image.open(session.screenshot(shot)).convert("RGB"),
                              (gx + 300, gy + 70, gx + 345, gy + 500))

    try:
        window = session.window("guide")
        keys("Down", "Down", "Down", "Down", "Right")
        session.xdotool("type", "--delay", "50", "=1+")
        # Tools > Functions, the menu's fourth item, while the formula is being typed.
        keys("alt+t", "Down", "Down", "Down", "Return")
        guide = session.window("Functions")
        listed = plus_signs("guide-all.png", guide)
        if len(listed) < 8:
            raise Failure(f"the guide lists {len(listed)} functions without a search")
        session.xdotool("type", "--delay", "50", "sum")
        time.sleep(0.5)
        listed = plus_signs("guide-sum.png", guide)
        # SUM, SUMIF, SUMIFS and SUMPRODUCT.
        if len(listed) != 4:
            raise Failure(f"the guide lists {len(listed)} functions for 'sum', not 4")
        top, bottom, x = listed[0]
        session.xdotool("mousemove", "--sync", str(x), str((top + bottom) // 2), "click", "1")
        session.closed("Functions", window)
        session.xdotool("type", "--delay", "50", "B2:B3)")
        session.screenshot("guide-formula.png")
        keys("Return", "Up", "Up", "Up")
        # Tools > Edit This Row on B3: its field takes the keys.
        keys("alt+t", "Down", "Down", "Down", "Down", "Return")
        editor = session.window("Row 3")
        keys("ctrl+a")
        session.xdotool("type", "--delay", "50", "7")
        keys("Tab", "ctrl+a")
        session.xdotool("type", "--delay", "50", "4")
        time.sleep(0.3)
        session.screenshot("row-editor.png")
        ex, ey = session.origin(editor)
        session.xdotool("mousemove", "--sync", str(ex + SAVE_ROW[0]), str(ey + SAVE_ROW[1]),
                        "click", "1")
        session.closed("Row 3", window)
        session.screenshot("row-saved.png")
        keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.3)
        sheet = openpyxl.load_workbook(book).active
        found = [sheet[cell].value for cell in ("A3", "B3", "C3", "B5")]
        if found != ["ink", 7, 4, "=1+SUM(B2:B3)"]:
            raise Failure(f"openpyxl reads {found!r} in A3, B3, C3 and B5")
    finally:
        session.stop(process)


def svg_picture_workbook(book, fallback, svg, anchor):
    """Writes `book` with openpyxl: one picture placed by the two-cell `anchor` whose blip is the
    PNG `fallback`, then adds the SVG text `svg` to the package as that blip's svgBlip (its
    media part, relationship, content type and blip extension), which openpyxl does not write."""
    import openpyxl
    import zipfile
    from openpyxl.drawing.image import Image as Picture

    made = openpyxl.Workbook()
    picture = Picture(str(fallback))
    picture.anchor = anchor
    made.active.add_image(picture)
    made.save(book)

    drawing, relations = "xl/drawings/drawing1.xml", "xl/drawings/_rels/drawing1.xml.rels"
    with zipfile.ZipFile(book) as archive:
        parts = {name: archive.read(name) for name in archive.namelist()}
    extension = ('><a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}"><asvg:svgBlip'
                 ' xmlns:asvg="http://schemas.microsoft.com/office/drawing/2016/SVG/main"'
                 ' r:embed="rIdSVG"/></a:ext></a:extLst></a:blip>')
    text = parts[drawing].decode()
    blip = text.index("<a:blip ")
    closing = text.index("/>", blip)
    parts[drawing] = (text[:closing] + extension + text[closing + 2:]).encode()
    parts[relations] = parts[relations].replace(
        b"</Relationships>",
        b'<Relationship Id="rIdSVG" Target="/xl/media/image2.svg" Type="http://schemas.'
        b'openxmlformats.org/officeDocument/2006/relationships/image"/></Relationships>')
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        b"<Default Extension=\"png\"",
        b'<Default Extension="svg" ContentType="image/svg+xml"/><Default Extension="png"')
    parts["xl/media/image2.svg"] = svg.encode()
    with zipfile.ZipFile(book, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in parts.items():
            archive.writestr(name, data)


def open_svg_picture(session, name, source, shot_name):
    """Writes `name`.xlsx with the SVG text `source` as a picture over C3:G14 (a grey PNG its
    fallback) and opens it for editing. Returns the book, the process (for the caller to stop),
    the window, its top-left pixel, A1's top-left pixel and the first screenshot."""
    from openpyxl.drawing.spreadsheet_drawing import AnchorMarker, TwoCellAnchor
    from PIL import Image

    book = session.work / f"{name}.xlsx"
    fallback = session.work / f"{name}-fallback.png"
    Image.new("RGB", (80, 60), (128, 128, 128)).save(fallback)
    svg_picture_workbook(
        book, fallback, source,
        TwoCellAnchor(_from=AnchorMarker(col=2, row=2), to=AnchorMarker(col=7, row=14)))
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window(name)
        x, y = session.origin(window)
        shot = session.screenshot(shot_name)
        origin = cell_area_origin(Image.open(shot).convert("RGB"), (x, y))
        if not origin:
            raise Failure("the grid's headers are not where a window has them")
    except BaseException:
        session.stop(process)
        raise
    return book, process, window, (x, y), origin, shot


def svg_picture_edit(session):
    """A workbook openpyxl wrote with an SVG picture over C3:G14 (240 × 180 points, blue left
    half and orange right half, a grey PNG fallback) opens for editing showing the SVG; a click
    selects it (frame handles, two colour wells); its bottom-right handle dragged 120 right and
    30 down resizes it to 360 × 270, the height following the width; the first well recolours
    the blue half green. After Ctrl+S the saved SVG is the written one with that fill alone
    changed, and openpyxl reads the anchor from C3 to J21 plus 24 points."""
    import openpyxl
    from openpyxl.drawing.spreadsheet_drawing import TwoCellAnchor

    blue, orange, green = (0x20, 0x50, 0xD0), (0xE0, 0x80, 0x20), (0x20, 0xA0, 0x40)
    source = ('<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600"'
              ' viewBox="0 0 800 600"><rect width="400" height="600" fill="#2050D0"/>'
              '<rect x="400" width="400" height="600" fill="#E08020"/></svg>')
    book, process, window, (x, y), origin, shot = open_svg_picture(
        session, "svg-picture", source, "svg-opened.png")
    before = book.stat().st_mtime_ns
    try:
        def at(px, py):
            """A sheet point as a screen pixel at zoom 1; columns are 48 points wide and rows
            15 high."""
            return origin[0] + pixels(px), origin[1] + pixels(py)

        def expect(shot, colours, what):
            for point, colour in colours:
                found = pixel(shot, at(*point))
                if not near(found, colour, 8):
                    raise Failure(f"{what}: {found} at {point}, not {colour}")

        # C3 is at (96, 30); the frame's corner at (336, 210).
        expect(shot, [((156, 127), blue), ((276, 127), orange), ((370, 127), (255, 255, 255))],
               "the SVG is not drawn over C3:G14")

        click_at(session, at(156, 127))
        shot = session.screenshot("svg-selected.png")
        # The bottom-right handle's white centre over the orange, and the bar's first well.
        expect(shot, [((336, 210), (255, 255, 255)), ((276, 127), orange)],
               "the selected picture has no resize handle")
        found = pixel(shot, (x + PICTURE_COLOR_WELL[0], y + PICTURE_COLOR_WELL[1]))
        if not near(found, blue, 8):
            raise Failure(f"the picture bar's first colour well shows {found}, not {blue}")

        drag(session, at(336, 210), (pixels(120), pixels(30)))
        shot = session.screenshot("svg-resized.png")
        # 360 × 270 from C3 reaches (456, 300): drawn up to there and nothing past it.
        expect(shot, [((200, 280), blue), ((440, 290), orange), ((300, 310), (255, 255, 255)),
                      ((470, 157), (255, 255, 255))],
               "the corner drag did not resize the picture to 360 × 270")

        pick_colour(session, (x + PICTURE_COLOR_WELL[0], y + PICTURE_COLOR_WELL[1]), "#20a040")
        shot = session.screenshot("svg-recoloured.png")
        expect(shot, [((200, 280), green), ((440, 290), orange)],
               "the first colour well did not recolour the blue half alone")

        session.xdotool("windowfocus", "--sync", window)
        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        # The recolour rewrites the one fill and leaves every other byte as written.
        sources = svg_media(book)
        recoloured = source.replace("#2050D0", "#20A040").encode()
        if sources != [recoloured]:
            raise Failure(f"the saved SVG media are {sources!r}, not [{recoloured!r}]")
        images = openpyxl.load_workbook(book).active._images
        if len(images) != 1:
            raise Failure(f"openpyxl reads {len(images)} pictures")
        anchor = images[0].anchor
        start, end = anchor._from, anchor.to
        read = ((start.col, start.colOff, start.row, start.rowOff),
                (end.col, end.colOff, end.row, end.rowOff))
        print(f"the saved anchor: {type(anchor).__name__} {read}")
        # 456 points across (column J and 24 points), 300 down (row 21's top); an EMU is
        # 1 / 12,700 of a point.
        if not isinstance(anchor, TwoCellAnchor) or read[0] != (2, 0, 2, 0) \
                or (end.col, end.row) != (9, 20) or abs(end.colOff - 24 * 12700) > 12700 \
                or abs(end.rowOff) > 12700:
            raise Failure(f"openpyxl reads the anchor {read!r}, not C3 to J21 plus 24 points")
    finally:
        session.stop(process)


def filter_and_data_map(session):
    """Column A filtered to apple and pear hides the other rows without marking the window
    modified, a tap on the data map's last block moves the focus to H30, and the swap
    preference flips with the shortcut help open over the filtered sheet."""
    import openpyxl
    from PIL import Image

    book = session.work / "fruit.xlsx"
    made = openpyxl.Workbook()
    sheet = made.active
    sheet.title = "Fruit"
    # Each fruit row's B cell is filled in the fruit's colour, so a screenshot tells which rows
    # show; rows 8 to 29 are blank in column A, and row 30 holds a pear and a far cell.
    fills = {"apple": "4CAF50", "pear": "FFC107", "plum": "9C27B0", "fig": "795548"}
    fruits = ["apple", "pear", "plum", "apple", "fig", "pear"]
    sheet["A1"] = "Fruit"
    for row, fruit in enumerate(fruits, start=2):
        sheet.cell(row=row, column=1, value=fruit)
        sheet.cell(row=row, column=2).fill = openpyxl.styles.PatternFill(
            "solid", fgColor=fills[fruit])
    for row in range(1, 31):
        sheet.row_dimensions[row].height = 20
    sheet["A30"], sheet["H30"] = "pear", "far"
    made.save(book)
    before = book.stat().st_mtime_ns
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)

    keys = session.keys

    def title():
        return " ".join(session.xdotool("getwindowname", window))

    def shown_fruits(shot):
        """The fruit whose colour fills column B in each of the first six rows under the
        header, None for a row without one."""
        image = Image.open(session.screenshot(shot)).convert("RGB")
        origin = cell_area_origin(image, (x, y))
        if not origin:
            raise Failure("the grid's headers are not where a window has them")
        colours = {fruit: tuple(int(code[at:at + 2], 16) for at in (0, 2, 4))
                   for fruit, code in fills.items()}
        found = []
        for band in range(1, 7):
            # Rows are 20 points high; the probe runs across columns A and B along the band's
            # middle.
            line = [image.getpixel((px, origin[1] + pixels(20 * band + 10)))
                    for px in range(origin[0], origin[0] + pixels(150))]
            found.append(next((fruit for fruit, colour in colours.items()
                               if any(near(pixel, colour, 12) for pixel in line)), None))
        return found

    try:
        window = session.window("fruit")
        x, y = session.origin(window)
        found = shown_fruits("filter-before.png")
        if found != fruits:
            raise Failure(f"before the filter the rows show {found!r}")
        # Tools > Filter on A1: Deselect All, then apple and pear ticked in the value list
        # (Blanks, apple, fig, pear, plum), and Return for Apply.
        keys("alt+t", "Down", "Return")
        session.window("Filter")
        keys("Tab", "Tab", "space", "Tab", "Tab", "Down", "space", "Down", "Down", "space")
        time.sleep(0.3)
        session.screenshot("filter-panel.png")
        keys("Return")
        session.closed("Filter", window)
        found = shown_fruits("filter-applied.png")
        expected = ["apple", "pear", "apple", "pear", None, None]
        if found != expected:
            raise Failure(f"after the filter the rows show {found!r}, not {expected!r}")
        # Qt writes the modified mark as a "*" after the document's name.
        if not title().startswith("fruit") or "*" in title():
            raise Failure(f"the filtered window is titled {title()!r}, as if modified")

        # Tools > Data Map; the lowest, rightmost blue block of its canvas (below the hint,
        # above the captions and buttons) is H30's.
        keys("alt+t", "Down", "Down", "Return")
        data_map = session.window("Data Map")
        mx, my = session.origin(data_map)
        image = Image.open(session.screenshot("data-map.png")).convert("RGB")
        blocks = [(px, py) for py in range(my + 100, my + 480) for px in range(mx, mx + 480)
                  if bluish(image.getpixel((px, py)), 60)]
        if not blocks:
            raise Failure("the data map draws no blocks")
        tap = max(blocks, key=lambda point: point[0] + point[1])
        session.xdotool("mousemove", "--sync", str(tap[0]), str(tap[1]), "click", "1")
        session.closed("Data Map", window)
        session.xdotool("type", "--delay", "50", "here")
        keys("Return")
        time.sleep(0.3)
        session.screenshot("data-map-jumped.png")
        if not title().startswith("fruit*"):
            raise Failure(f"the edited window is titled {title()!r}, without a modified mark")
        keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.3)
        saved = openpyxl.load_workbook(book).active
        if saved["H30"].value != "here":
            raise Failure(f"openpyxl reads {saved['H30'].value!r} in H30 after the jump")
        hidden = [row for row in range(1, 31) if saved.row_dimensions[row].hidden]
        if hidden:
            raise Failure(f"the temporary filter was saved: rows {hidden} are hidden")
        swap_with_help_open(session, window, "fruit-shortcut-help")
    finally:
        session.stop(process)


def inspector_fill(session):
    """Selects B2:C3 with the mouse, opens the format inspector from the toolbar and picks Accent
    1 in its Fill Color palette: the inspector stands beside the grid, the palette shows the
    accent where it is clicked, the cells and the picker's bar take it, and the saved workbook
    holds the theme colour on exactly those cells."""
    import openpyxl
    from PIL import Image

    book = session.work / "inspector.xlsx"
    made = openpyxl.Workbook()
    made.active["B2"] = 1
    made.save(book)
    before = book.stat().st_mtime_ns
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("inspector")
        x, y = session.origin(window)
        origin = cell_area_origin(Image.open(session.screenshot("inspector-closed.png"))
                                  .convert("RGB"), (x, y))
        if not origin:
            raise Failure("the grid's headers are not where a window has them")

        def click(point, *modifiers):
            session.xdotool("mousemove", "--sync", str(x + point[0]), str(y + point[1]))
            for key in modifiers:
                session.xdotool("keydown", key)
            session.xdotool("click", "1")
            for key in reversed(modifiers):
                session.xdotool("keyup", key)
            time.sleep(0.5)

        # Columns are 48 points wide and rows 15 high; B2 and C3's centres, and the pixels from
        # one cell to the next.
        column, row = pixels(48), pixels(15)
        b2 = (origin[0] - x + pixels(48 + 24), origin[1] - y + pixels(15 + 7))
        c3 = (b2[0] + column, b2[1] + row)
        click(b2)
        click(c3, "shift")
        closed = Image.open(session.screenshot("inspector-selected.png")).convert("RGB")
        pane = (x + 1280 - INSPECTOR_WIDTH + 5, y + 200)
        if closed.getpixel(pane) != (255, 255, 255):
            raise Failure(f"the grid's cells are {closed.getpixel(pane)} where the inspector"
                          " will stand, before it opens")

        click(FORMAT_BUTTON)
        click(INSPECTOR_FILL_PICKER)
        shot = Image.open(session.screenshot("inspector-palette.png")).convert("RGB")
        # The side pane: a grey divider down its left edge and the panel's own background,
        # not the white of cells.
        divider = {shot.getpixel((x + 1280 - INSPECTOR_WIDTH - 2, y + row))
                   for row in range(100, 600, 25)}
        if len(divider) != 1 or max(divider.pop()) > 200:
            raise Failure("the inspector has no divider along its left edge as a side pane")
        if not near(shot.getpixel(pane), (246,) * 3, 8):
            raise Failure(f"the side pane shows {shot.getpixel(pane)}, not the inspector's panel")
        swatch = shot.getpixel((x + PALETTE_ACCENT_1[0], y + PALETTE_ACCENT_1[1]))
        if swatch != ACCENT_1:
            raise Failure(f"the fill palette shows {swatch} where Accent 1 stands, not"
                          f" {ACCENT_1}")
        bar = shot.getpixel((x + INSPECTOR_FILL_BAR[0], y + INSPECTOR_FILL_BAR[1]))
        if near(bar, ACCENT_1, 40):
            raise Failure(f"the fill picker's bar is already {bar} before the choice")

        click(PALETTE_ACCENT_1)
        shot = Image.open(session.screenshot("inspector-side.png")).convert("RGB")
        bar = shot.getpixel((x + INSPECTOR_FILL_BAR[0], y + INSPECTOR_FILL_BAR[1]))
        if bar != ACCENT_1:
            raise Failure(f"the fill picker's bar is {bar} after Accent 1, not {ACCENT_1}")
        # The selection's light tint lies over the filled cells; A1 and D4 stay white.
        for name, point, filled in (("B2", b2, True), ("C3", (c3[0] + 10, c3[1]), True),
                                    ("A1", (b2[0] - column, b2[1] - row), False),
                                    ("D4", (c3[0] + column, c3[1] + row), False)):
            found = shot.getpixel((x + point[0], y + point[1]))
            if filled != near(found, ACCENT_1, 16) or not filled and found != (255, 255, 255):
                raise Failure(f"{name} shows {found} after Accent 1 was picked for B2:C3")

        session.xdotool("key", "ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        sheet = openpyxl.load_workbook(book).active
        for name in ("B2", "B3", "C2", "C3", "A1", "D4"):
            fill = sheet[name].fill
            found = (fill.fill_type, fill.fgColor.type, fill.fgColor.value)
            expected = ("solid", "theme", 4) if name[0] in "BC" else (None, "rgb", "00000000")
            if found != expected:
                raise Failure(f"openpyxl reads the fill of {name} as {found!r}, not {expected!r}")
            if name[0] in "BC" and fill.fgColor.tint:
                raise Failure(f"openpyxl reads a tint of {fill.fgColor.tint} in {name}'s fill")

        # With the window's right edge on the screen's, as when it fills a screen 1,280 pixels
        # wide, the palette moves in so its last column, Accent 6, can still be clicked.
        screen_width = int(SCREEN.split("x")[0])
        session.xdotool("windowmove", "--sync", window, str(screen_width - 1280), "0")
        time.sleep(0.5)
        x, y = session.origin(window)
        click(INSPECTOR_FILL_PICKER)
        shot = Image.open(session.screenshot("inspector-palette-edge.png")).convert("RGB")
        row = [shot.getpixel((column, y + PALETTE_ACCENT_1[1]))
               for column in range(x + 1280 - INSPECTOR_WIDTH, screen_width)]
        if ACCENT_6 not in row:
            raise Failure("the fill palette's Accent 6 is off the screen beside its right edge")
        session.xdotool("key", "Escape")
    finally:
        session.stop(process)


# The corpus workbook of icon sets, under the folder given by --corpus.
ICON_SET_BOOK = "PhpSpreadsheet/conditionalFormattingIconSet.xlsx"


def hue_counts(image, box):
    """Pixels of `box` (left, top, right, bottom) that are strongly red, yellow or green."""
    import colorsys

    counts = {"red": 0, "yellow": 0, "green": 0}
    for r, g, b in image.crop(box).convert("RGB").getdata():
        hue, saturation, value = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
        if saturation < 0.5 or value < 0.5:
            continue
        degrees = hue * 360
        if degrees < 20 or degrees >= 340:
            counts["red"] += 1
        elif 40 <= degrees < 65:
            counts["yellow"] += 1
        elif 80 <= degrees < 160:
            counts["green"] += 1
    return counts


def icon_sets(session, corpus):
    """The corpus workbook of icon sets (17 blocks beside 2010 records, D:H, K:M, P and Q with
    the traffic-light glyphs) opens for viewing with its icons drawn in colour in rows 2 to 11,
    the rows the rules cover, and none in row 1 or below row 11 (screenshot icon-sets.png)."""
    from PIL import Image

    source = corpus / ICON_SET_BOOK
    if not source.exists():
        print(f"skipped: no {source}")
        return
    book = session.work / "icon-sets.xlsx"
    shutil.copyfile(source, book)
    session.configure()
    process = session.start(book)
    try:
        window = session.window("icon-sets")
        x, y = session.origin(window)
        time.sleep(1)
        image = Image.open(session.screenshot("icon-sets.png")).convert("RGB")
        origin = cell_area_origin(image, (x, y))
        if not origin:
            raise Failure("the grid's headers are not where a window has them")
        # Row 1 is 131.25 points high, rows 2 to 11 18.75.
        left, right = origin[0], x + 1200
        top, bottom = origin[1] + pixels(131.25) + 1, origin[1] + pixels(131.25 + 10 * 18.75) - 1
        covered = hue_counts(image, (left, top, right, bottom))
        above = hue_counts(image, (left, origin[1] + 2, right, top - 2))
        below = hue_counts(image, (left, bottom + 3, right, bottom + 120))
        print(f"coloured pixels in rows 2 to 11: {covered}; in row 1: {above}; below: {below}")
        if min(covered.values()) < 100:
            raise Failure(f"the icons are not drawn in colour in rows 2 to 11: {covered}")
        if sum(above.values()) + sum(below.values()) > 20:
            raise Failure(f"colour outside the rows the rules cover: {above}, {below}")
    finally:
        session.stop(process)


def changed_copy(source, book, name, change):
    """Writes to `book` the package `source` with its entry `name` passed through `change`."""
    import zipfile

    with zipfile.ZipFile(source) as read, zipfile.ZipFile(book, "w") as written:
        for entry in read.infolist():
            data = read.read(entry.filename)
            written.writestr(entry, change(data) if entry.filename == name else data)


TEXT_BOX_BOOK = "XlsxWriter/textbox01.xlsx"


def text_box_outline(session, corpus):
    """XlsxWriter's text box (E9:H15, its outline lt1 shaded by half, 0.75 points), moved 15
    points right and 7.5 down inside its anchor cells so that no grid line runs along its sides,
    shows its grey outline: the band one pixel either side of each vertical side holds a neutral
    grey darker than a grid line on nine in ten pixel rows (screenshot text-box-outline.png)."""
    from PIL import Image

    source = corpus / TEXT_BOX_BOOK
    if not source.exists():
        print(f"skipped: no {source}")
        return
    book = session.work / "text-box-outline.xlsx"
    changed_copy(source, book, "xl/drawings/drawing1.xml",
                 lambda data: data.replace(b"<xdr:colOff>0</", b"<xdr:colOff>190500</")
                 .replace(b"<xdr:rowOff>0</", b"<xdr:rowOff>95250</"))
    session.configure()
    process = session.start(book)
    try:
        window = session.window("text-box-outline")
        x, y = session.origin(window)
        time.sleep(1)
        image = Image.open(session.screenshot("text-box-outline.png")).convert("RGB")
        origin = cell_area_origin(image, (x, y))
        if not origin:
            raise Failure("the grid's headers are not where a window has them")
        top = origin[1] + 8 * ROW_PIXELS + pixels(7.5)
        bottom = origin[1] + 14 * ROW_PIXELS + pixels(7.5)
        for side, column in (("left", 4), ("right", 7)):
            edge = origin[0] + column * COLUMN_PIXELS + pixels(15)
            rows = range(top + 4, bottom - 3)
            lined = 0
            for row in rows:
                band = [image.getpixel((edge + dx, row)) for dx in (-2, -1, 0, 1, 2)]
                darkest = min(band, key=sum)
                if max(darkest) - min(darkest) <= 8 and max(darkest) <= 228:
                    lined += 1
            print(f"{side} side at x {edge}: {lined} of {len(rows)} pixel rows outlined")
            if lined < 0.9 * len(rows):
                raise Failure(f"the text box's {side} side has no grey outline")
    finally:
        session.stop(process)


def go_to_far_cell(session):
    """On a new document, Go to Cell XFD1048576 (Ctrl+G, the address, Return) scrolls the grid
    there at once: the window then looks as it does after Left and Right move the focus away
    and back (go-to-far-cell.png, go-to-far-cell-again.png), and not as it did at A1."""
    from PIL import Image

    session.configure()
    process = session.start()
    try:
        window = session.window("Untitled")
        x, y = session.origin(window)
        start = Image.open(session.screenshot("go-to-start.png")).convert("RGB")
        session.keys("ctrl+g")
        session.window("Go to Cell")
        session.xdotool("type", "XFD1048576")
        session.keys("Return")
        session.closed("Go to Cell", window)
        time.sleep(1)
        jumped = Image.open(session.screenshot("go-to-far-cell.png")).convert("RGB")
        session.keys("Left", "Right")
        time.sleep(1)
        again = Image.open(session.screenshot("go-to-far-cell-again.png")).convert("RGB")
        origin = cell_area_origin(again, (x, y))
        if not origin:
            raise Failure("the grid's headers are not where a window has them")
        # The column header strip across the window and the row header strip down the grid.
        strips = [(x, origin[1] - pixels(32), x + 1200, origin[1] - 1),
                  (x, origin[1], origin[0] - 1, origin[1] + 500)]
        for box in strips:
            if jumped.crop(box).tobytes() != again.crop(box).tobytes():
                raise Failure(f"the headers {box} change after another key: Go to Cell did not "
                              "scroll to XFD1048576 at once")
            if jumped.crop(box).tobytes() == start.crop(box).tobytes():
                raise Failure(f"the headers {box} still show A1's neighbourhood")
    finally:
        session.stop(process)


def long_word(session):
    """A workbook with 400 characters without a space in C5: Go to Cell C5 (Ctrl+G) focuses it,
    and the window stays within the 1,600-pixel screen, then and after moving away
    (long-word.png, long-word-away.png)."""
    import openpyxl

    book = session.work / "long-word.xlsx"
    workbook = openpyxl.Workbook()
    workbook.active["C5"] = "W" * 400
    workbook.save(book)
    session.configure()
    process = session.start(book)
    try:
        window = session.window("long-word")
        screen = int(SCREEN.split("x")[0])

        def width(shot):
            session.screenshot(shot)
            geometry = session.geometry(window)
            x, found = geometry["X"], geometry["WIDTH"]
            print(f"{shot}: the window spans {x} to {x + found}")
            if x + found > screen:
                raise Failure(f"{shot}: the window is {found} pixels wide from {x}, past the"
                              f" {screen}-pixel screen")

        session.keys("ctrl+g")
        session.window("Go to Cell")
        session.xdotool("type", "C5")
        session.keys("Return")
        session.closed("Go to Cell", window)
        time.sleep(1)
        width("long-word.png")
        session.keys("Down")
        time.sleep(1)
        width("long-word-away.png")
    finally:
        session.stop(process)


def grid_screenshot(session, shot, window):
    """The screenshot `shot` and A1's top-left pixel in it, for a window whose top-left pixel is
    `window`."""
    from PIL import Image

    image = Image.open(session.screenshot(shot)).convert("RGB")
    origin = cell_area_origin(image, window)
    if not origin:
        raise Failure(f"{shot}: the grid's headers are not where a window has them")
    return image, origin


def check_whole_body_rows(image, origin, what):
    """Down the empty column F of a sheet of default rows with row 1 frozen: the body's row
    boundaries lie a whole number of rows below A1's top, so its first row starts whole under
    row 1."""
    lines = grid_lines(image, (origin[0] + 5 * COLUMN_PIXELS + 30, origin[1]), True, 400)
    if not lines or any(line % ROW_PIXELS for line in lines):
        raise Failure(f"{what}: the body's row boundaries {lines[:6]} are not whole rows below"
                      " row 1: its first row is cut under the frozen row")


def frozen_row_scrolled(session):
    """Gnumeric's workbook of 300 rows, row 1 frozen and saved scrolled to row 58, opens for
    viewing with row 1 alone frozen: its blue band is under the column headers and the body
    starts at row 2, so the green rows 60 to 70 are out of sight (frozen-scrolled-opened.png).
    Page Down, pressed until they show, scrolls the body to them (frozen-scrolled-page-down.png),
    and Go to Cell A200 to the red row 200 (frozen-scrolled-go-to.png); row 1's band stays
    under the headers, and the body's row boundaries stay whole rows below it."""
    book = session.work / "frozen-row-scrolled.xlsx"
    shutil.copyfile(FROZEN_ROW_SCROLLED, book)
    session.configure()
    process = session.start(book)
    try:
        window = session.window("frozen-row-scrolled")
        x, y = session.origin(window)
        time.sleep(1)

        def colours(shot):
            image, origin = grid_screenshot(session, shot, (x, y))
            row = pixels(15)
            band = (origin[0], origin[1] + 2, x + 1200, origin[1] + row - 2)
            body = (origin[0], origin[1] + row + 2, x + 1200, min(origin[1] + 800, 990))
            counted = {"blue in row 1": 0, "green below": 0, "red below": 0}
            for name, box, colour in (("blue in row 1", band, (0, 0, 255)),
                                      ("green below", body, (0, 192, 0)),
                                      ("red below", body, (255, 0, 0))):
                counted[name] = sum(1 for pixel in image.crop(box).getdata()
                                    if near(pixel, colour, 40))
            print(f"{shot}: {counted}")
            if counted["blue in row 1"] < 100:
                raise Failure(f"{shot}: row 1 is not frozen under the column headers")
            check_whole_body_rows(image, origin, shot)
            return counted

        opened = colours("frozen-scrolled-opened.png")
        if opened["green below"] or opened["red below"]:
            raise Failure("the body does not start at row 2 when the workbook opens")
        # Page Down moves the focus a page and scrolls it into view: a few presses reach row 60
        # in any window that shows fewer than 58 rows.
        for _ in range(6):
            session.keys("Next")
            time.sleep(1)
            if colours("frozen-scrolled-page-down.png")["green below"] >= 100:
                break
        else:
            raise Failure("Page Down does not scroll the body to rows 60 to 70")
        session.keys("ctrl+g")
        session.window("Go to Cell")
        session.xdotool("type", "A200")
        session.keys("Return")
        session.closed("Go to Cell", window)
        time.sleep(1)
        if colours("frozen-scrolled-go-to.png")["red below"] < 100:
            raise Failure("Go to Cell A200 does not scroll the body to row 200")
    finally:
        session.stop(process)


def frozen_row_home_end(session):
    """A workbook of 300 rows with row 1 frozen, as openpyxl writes it, opened for editing:
    five Page Downs scroll the body (frozen-home-page-down.png) and Ctrl+Home draws the grid
    exactly as it was when the file opened (frozen-home-opened.png, frozen-home-back.png);
    Ctrl+End shows the body's rows whole under row 1 (frozen-home-end.png); "x" typed into a
    cell and cancelled with Escape leaves the title without the change mark."""
    import openpyxl

    book = session.work / "frozen-home.xlsx"
    made = openpyxl.Workbook()
    sheet = made.active
    sheet["A1"] = "Header"
    for row in range(2, 301):
        sheet.cell(row, 1, row)
    sheet.freeze_panes = "A2"
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("frozen-home")
        x, y = session.origin(window)
        time.sleep(1)

        def grid(shot):
            return grid_screenshot(session, shot, (x, y))

        def title():
            return " ".join(session.xdotool("getwindowname", window))

        opened, origin = grid("frozen-home-opened.png")
        # The headers and the cells, clear of the scroll bar and the status bar.
        box = (x, origin[1] - pixels(32), x + 1100, origin[1] + 500)
        session.keys(*["Next"] * 5)
        time.sleep(1)
        scrolled, _ = grid("frozen-home-page-down.png")
        if scrolled.crop(box).tobytes() == opened.crop(box).tobytes():
            raise Failure("five Page Downs do not scroll the grid")
        session.keys("ctrl+Home")
        time.sleep(1)
        back, _ = grid("frozen-home-back.png")
        if back.crop(box).tobytes() != opened.crop(box).tobytes():
            raise Failure("after Ctrl+Home the grid is not drawn as when the file opened: the"
                          " body stays scrolled under row 1")
        session.keys("ctrl+End")
        time.sleep(1)
        check_whole_body_rows(*grid("frozen-home-end.png"), "after Ctrl+End")
        if "*" in title():
            raise Failure(f"the title {title()!r} shows the change mark before any edit")
        session.xdotool("type", "x")
        time.sleep(0.5)
        session.keys("Escape")
        time.sleep(0.5)
        session.screenshot("frozen-home-escape.png")
        if "*" in title():
            raise Failure(f"after x typed and cancelled with Escape the title {title()!r} shows"
                          " the change mark")
    finally:
        session.stop(process)


def edited_after_theirs(session, book, title):
    """Waits for the window `title` of `book`, open for editing, lets openpyxl write B2 =
    "theirs" into the file as another program would, and types 12 into A1 of the window;
    returns the window."""
    import openpyxl

    window = session.window(title)
    theirs = openpyxl.load_workbook(book)
    theirs.worksheets[0]["B2"] = "theirs"
    theirs.save(book)
    session.xdotool("windowfocus", "--sync", window)
    session.xdotool("type", "--delay", "50", "12")
    session.keys("Return")
    return window


def keeps_theirs(session, window, book, screenshot, what):
    """Answers the File Changed on Disk question with Escape and checks that the other program's
    B2 = "theirs" is still in `book` and the window's A1 = 12 is not."""
    import openpyxl

    session.window("File Changed on Disk")
    session.screenshot(screenshot)
    session.keys("Escape")
    session.closed("File Changed on Disk", window)
    time.sleep(0.5)
    sheet = openpyxl.load_workbook(book).worksheets[0]
    if sheet["B2"].value != "theirs" or sheet["A1"].value == 12:
        raise Failure(f"{what}, the file holds B2 = {sheet['B2'].value!r} and "
                      f"A1 = {sheet['A1'].value!r}: the other program's change is lost")


def changed_on_disk(session):
    """A workbook open for editing, rewritten by openpyxl, then edited and saved with Ctrl+S:
    the save asks before it overwrites (changed-on-disk.png) and Escape keeps the other
    program's version. A second ombrel on the same file is told it is in use (file-in-use.png)
    and opens it for viewing (file-in-use-viewing.png); a refused Go to entry is titled Go to
    Cell (go-to-refused.png) and a missing file's alert is a sentence (missing-file.png)."""
    book = session.work / "on-disk.xlsx"
    shutil.copyfile(FIXTURE, book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    second = None
    try:
        window = edited_after_theirs(session, book, "on-disk")
        session.keys("ctrl+s")
        keeps_theirs(session, window, book, "changed-on-disk.png", "after Escape")

        session.keys("ctrl+g")
        session.window("Go to Cell")
        session.xdotool("type", "A:C")
        session.keys("Return")
        wait_for(lambda: len(session.visible_windows("^Go to Cell$")) == 2, 20,
                 "the refusal titled Go to Cell")
        if session.visible_windows("Unable to Complete the Edit"):
            raise Failure("a refused Go to entry is titled as a failed edit")
        session.screenshot("go-to-refused.png")
        # Without a window manager the keys go where they are sent: the alert, then the panel.
        for shown in reversed(session.visible_windows("^Go to Cell$")):
            session.xdotool("windowfocus", "--sync", shown)
            session.keys("Escape")
        session.closed("Go to Cell", window)

        second = session.start(book)
        session.window("File in Use")
        session.screenshot("file-in-use.png")
        session.keys("Return")
        wait_for(lambda: len(session.visible_windows("^on-disk")) >= 2, 30,
                 "a second window on the file in use")
        time.sleep(1)
        # Over the first, in viewing mode although the settings open files for editing.
        toolbar_colour(session, "file-in-use-viewing.png", VIEWING_TOOLBAR,
                       "in the second window on a file in use")
        session.stop(second)
        second = None

        missing = session.start(session.work / "does-not-exist.xlsx")
        try:
            session.window("Ombrel")
            time.sleep(0.5)
            session.screenshot("missing-file.png")
        finally:
            session.stop(missing)
    finally:
        if second:
            session.stop(second)
        session.stop(process)


def text_rows(image, box, background):
    """The runs of pixel rows in `box` (left, top, right, bottom) that hold ink, as (top,
    bottom) pairs in screen pixels, top to bottom."""
    left, top, right, bottom = box
    runs = []
    for y in range(top, bottom):
        inked = any(not near(image.getpixel((x, y)), background, 60) for x in range(left, right))
        if inked and runs and runs[-1][1] == y - 1:
            runs[-1] = (runs[-1][0], y)
        elif inked:
            runs.append((y, y))
    return runs


def palette_while_editing(session):
    """On a workbook opened for editing with "below" in A2, "x" typed into A1 and left in the
    cell editor, then Ctrl+Shift+K: the palette lists all twelve commands
    (palette-editing.png); its Insert Rows Above commits "x" and inserts a row
    (palette-inserted.png), and openpyxl reads x in A2 and "below" in A3 after Ctrl+S."""
    import openpyxl
    from PIL import Image

    book = session.work / "palette.xlsx"
    made = openpyxl.Workbook()
    made.active["A2"] = "below"
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("palette")
        session.xdotool("type", "--delay", "50", "x")
        time.sleep(0.3)
        session.keys("ctrl+shift+k")
        palette = session.window("Command Palette")
        # Tall enough for every command without scrolling.
        session.xdotool("windowsize", "--sync", palette, "360", "760")
        time.sleep(0.5)
        x, y = session.origin(palette)
        image = Image.open(session.screenshot("palette-editing.png")).convert("RGB")
        # Lines of text, taller than the borders of the query field and the Close button: the
        # query's placeholder, one per command, then Close.
        inked = text_rows(image, (x + 24, y + 8, x + 336, y + 752),
                          image.getpixel((x + 4, y + 4)))
        lines = [(top, bottom) for top, bottom in inked if bottom - top >= 5]
        commands = lines[1:-1]
        if len(commands) != 12:
            raise Failure(f"the palette lists {len(commands)} commands while A1 is being edited,"
                          " not 12")
        # The second is Insert Rows Above.
        top, bottom = commands[1]
        session.xdotool("mousemove", "--sync", str(x + 180), str((top + bottom) // 2),
                        "click", "1")
        session.closed("Command Palette", window)
        session.screenshot("palette-inserted.png")
        before = book.stat().st_mtime_ns
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        sheet = openpyxl.load_workbook(book).active
        cells = [sheet[f"A{row}"].value for row in (1, 2, 3)]
        if cells != [None, "x", "below"]:
            raise Failure(f"openpyxl reads {cells!r} in A1:A3 after the palette's Insert Rows"
                          " Above on the typed A1, not [None, 'x', 'below']")
    finally:
        session.stop(process)


def path_click(session):
    """A workbook with an SVG of two thin lines over C3:G14 opens for editing; the picture is
    selected and Edit Paths pressed; a click 4 points below the first line selects it (its
    anchor points show as white squares at its ends), one 4 points above the second selects
    that, and one 45 points from both selects neither (screenshots path-click-*.png)."""
    white = (255, 255, 255)
    source = ('<svg xmlns="http://www.w3.org/2000/svg" width="240" height="180"'
              ' viewBox="0 0 240 180">'
              '<path d="M40 45 L200 45" fill="none" stroke="#2050D0" stroke-width="1"/>'
              '<path d="M40 135 L200 135" fill="none" stroke="#E08020" stroke-width="1"/>'
              '</svg>')
    _, process, window, (x, y), origin, shot = open_svg_picture(
        session, "path-click", source, "path-click-opened.png")
    try:
        def at(px, py):
            # C3 is at (96, 30) points; columns are 48 points wide and rows 15 high.
            return origin[0] + pixels(96 + px), origin[1] + pixels(30 + py)

        # The lines' ends, where an element's anchor points are drawn once it is selected.
        ends = {0: [at(40, 45), at(200, 45)], 1: [at(40, 135), at(200, 135)]}

        def selected(shot):
            return [element for element, points in ends.items()
                    if all(near(pixel(shot, point), white, 8) for point in points)]

        if selected(shot):
            raise Failure("anchor points show before a picture is selected")
        click_at(session, at(120, 90))
        click_at(session, (x + EDIT_PATHS[0], y + EDIT_PATHS[1]))
        shot = session.screenshot("path-click-editing.png")
        if selected(shot):
            raise Failure("an element is selected before a click on the picture")
        for name, point, expected in (("first", at(120, 49), [0]), ("second", at(120, 131), [1]),
                                      ("none", at(120, 90), [])):
            click_at(session, point)
            shot = session.screenshot(f"path-click-{name}.png")
            found = selected(shot)
            if found != expected:
                raise Failure(f"a click at {point} selects the elements {found}, not {expected}")
    finally:
        session.stop(process)


def find_while_editing(session):
    """Numbers in A1:E10 (A1 = 11, E4 = 45), opened for editing; "hello" typed into A1 and left
    in the cell editor; Ctrl+F, 45, Return (Find Next), Return: openpyxl reads "hello" in A1 and
    45 in E4 after Ctrl+S (screenshot find-while-editing.png)."""
    import openpyxl

    book = session.work / "typed-numbers.xlsx"
    made = openpyxl.Workbook()
    for row in range(1, 11):
        for column in range(1, 6):
            made.active.cell(row=row, column=column, value=row * 10 + column)
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("typed-numbers")
        session.xdotool("type", "--delay", "50", "hello")
        time.sleep(0.3)
        session.keys("ctrl+f")
        session.window("Find")
        session.xdotool("type", "--delay", "50", "45")
        session.keys("Return")
        session.closed("Find", window)
        session.keys("Return")
        session.screenshot("find-while-editing.png")
        before = book.stat().st_mtime_ns
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        sheet = openpyxl.load_workbook(book).active
        found = (sheet["A1"].value, sheet["E4"].value)
        if found != ("hello", 45):
            raise Failure(f"openpyxl reads {found!r} in A1 and E4 after the Find while A1 was"
                          " edited, not ('hello', 45)")
    finally:
        session.stop(process)


def delete_picture(session):
    """A workbook with "keep" in A1 and B2 and a red picture anchored at C3, opened for editing:
    a click on the picture selects it (delete-picture-selected.png), Delete removes it
    (delete-picture-deleted.png). Then a rectangle from Insert > Insert Shape at E2: a click on
    it shows its handles (delete-shape-selected.png) and Delete removes it
    (delete-shape-deleted.png). openpyxl reads no picture and both texts after Ctrl+S, and the
    saved drawing holds no shape."""
    import re
    import zipfile

    import openpyxl
    import openpyxl.drawing.image
    from PIL import Image

    png = session.work / "delete-red.png"
    Image.new("RGB", (200, 100), PICTURE_RED).save(png)
    book = session.work / "delete-picture.xlsx"
    made = openpyxl.Workbook()
    made.active["A1"] = "keep"
    made.active["B2"] = "keep"
    made.active.add_image(openpyxl.drawing.image.Image(str(png)), "C3")
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("delete-picture")
        x, y = session.origin(window)
        origin = cell_area_origin(Image.open(session.screenshot("delete-picture-opened.png"))
                                  .convert("RGB"), (x, y))
        if not origin:
            raise Failure("the grid's headers are not where a window has them")
        # C3 is at (96, 30) points; the picture is 150 x 75 points (200 x 100 pixels at 96 DPI).
        middle = (origin[0] + pixels(96 + 75), origin[1] + pixels(30 + 37))
        shot = session.screenshot("delete-picture-opened.png")
        if pixel(shot, middle) != PICTURE_RED:
            raise Failure("the picture is not shown at C3")
        click_at(session, middle)
        session.screenshot("delete-picture-selected.png")
        session.keys("Delete")
        time.sleep(0.5)
        shot = session.screenshot("delete-picture-deleted.png")
        if pixel(shot, middle) == PICTURE_RED:
            raise Failure("the picture still shows after Delete")

        # A rectangle spans E2 to G5: from (192, 15) to (288, 60) points, filled D9E7FA.
        e2 = (origin[0] + pixels(4 * 48), origin[1] + pixels(15))
        click_at(session, (e2[0] + 10, e2[1] + 5))
        click_at(session, (x + INSERT_MENU[0], y + INSERT_MENU[1]))
        # Insert Shape is the item above the menu's last, Insert Image.
        session.keys("Up", "Up", "Return")
        session.window("Insert Shape")
        session.keys("space")  # the dialog's first button, Rectangle, has the keys
        time.sleep(0.8)
        inside = (e2[0] + pixels(48), e2[1] + pixels(22))
        inserted = Image.open(session.screenshot("delete-shape-inserted.png")).convert("RGB")
        if inserted.getpixel(inside) != SHAPE_FILL:
            raise Failure(f"the rectangle is not shown at E2: {inserted.getpixel(inside)} there")
        click_at(session, inside)
        selected = Image.open(session.screenshot("delete-shape-selected.png")).convert("RGB")
        # The handle on the top-left corner reaches out of the shape, over the cells that show
        # nothing but grid lines while the shape is not selected.
        corner = [(e2[0] - dx, e2[1] - dy) for dx in range(1, 6) for dy in range(1, 6)]
        if sum(selected.getpixel(p) != inserted.getpixel(p) for p in corner) < 5:
            raise Failure("no handle shows on the clicked shape")
        session.keys("Delete")
        time.sleep(0.5)
        shot = session.screenshot("delete-shape-deleted.png")
        if pixel(shot, inside) == SHAPE_FILL:
            raise Failure("the shape still shows after Delete")
        before = book.stat().st_mtime_ns
        session.xdotool("windowfocus", "--sync", window)
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        sheet = openpyxl.load_workbook(book).active
        if sheet._images:
            raise Failure(f"openpyxl reads {len(sheet._images)} picture(s) after Delete")
        if (sheet["A1"].value, sheet["B2"].value) != ("keep", "keep"):
            raise Failure(f"Delete with the picture selected changed the cells: A1 and B2 hold"
                          f" {sheet['A1'].value!r} and {sheet['B2'].value!r}")
        with zipfile.ZipFile(book) as package:
            drawings = [package.read(name).decode() for name in package.namelist()
                        if name.startswith("xl/drawings/") and name.endswith(".xml")]
        if any(re.search(r"<(\w+:)?sp[ >]", part) for part in drawings):
            raise Failure("the saved drawing still holds a shape after Delete")
    finally:
        session.stop(process)


def inspector_wheel(session):
    """A workbook with numbers in A1:D4 opened for editing; the format inspector opened from the
    toolbar; the wheel turned down, then up, at points down the inspector's controls, as when
    the panel is scrolled (inspector-wheel-*.png). openpyxl reads no alignment, a font size of
    11 and no fill in A1:D4 after Ctrl+S."""
    import openpyxl

    book = session.work / "inspector-wheel.xlsx"
    made = openpyxl.Workbook()
    for row in range(1, 5):
        for column in range(1, 5):
            made.active.cell(row=row, column=column, value=row * column)
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("inspector-wheel")
        x, y = session.origin(window)
        click_at(session, (x + FORMAT_BUTTON[0], y + FORMAT_BUTTON[1]))
        time.sleep(0.5)
        session.screenshot("inspector-wheel-open.png")
        # Down the middle of the side pane, where pickers and steppers stand in each section.
        middle = x + 1280 - INSPECTOR_WIDTH // 2
        for button in ("5", "4"):
            for top in range(120, 720, 40):
                session.xdotool("mousemove", "--sync", str(middle), str(y + top))
                session.xdotool("click", "--repeat", "3", "--delay", "30", button)
            time.sleep(0.3)
            session.screenshot(f"inspector-wheel-{'down' if button == '5' else 'up'}.png")
        before = book.stat().st_mtime_ns
        session.xdotool("windowfocus", "--sync", window)
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        sheet = openpyxl.load_workbook(book).active
        for row in sheet["A1:D4"]:
            for cell in row:
                found = (cell.alignment.horizontal, cell.alignment.vertical,
                         cell.alignment.textRotation, cell.font.sz, cell.fill.fill_type)
                if found != (None, None, 0, 11, None):
                    raise Failure(f"the wheel over the inspector changed {cell.coordinate}:"
                                  f" openpyxl reads {found!r}")
    finally:
        session.stop(process)


def alert_titles(session):
    return [" ".join(session.xdotool("getwindowname", window, check=False))
            for window in session.visible_windows()]


def no_edit_alert(session, what):
    titles = alert_titles(session)
    if any("Unable to Complete the Edit" in title for title in titles):
        raise Failure(f"an edit alert shows {what}: {titles}")


def typed_formula_and_numbers(session):
    import openpyxl

    book = session.work / "typed.xlsx"
    made = openpyxl.Workbook()
    for row in (1, 2, 3):
        made.active.cell(row=row, column=1, value=row)
    made.save(book)
    process = typing_in_a4(session, book, "typed", "=SUM(A1:A3")
    try:
        session.keys("Return")
        time.sleep(1)
        session.screenshot("typed-formula.png")
        no_edit_alert(session, "after =SUM(A1:A3 and Return")
        # Return moved the focus to A5.
        for text in ("1e400", "1e300"):
            session.xdotool("type", "--delay", "50", text)
            session.keys("Return")
        time.sleep(0.5)
        no_edit_alert(session, "after the typed numbers")
        before = book.stat().st_mtime_ns
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        sheet = openpyxl.load_workbook(book).worksheets[0]
        read = (sheet["A4"].value, sheet["A5"].value, sheet["A6"].value)
        # The whole number 1e300 is written in plain digits, which openpyxl reads as an int.
        number = read[2]
        if (read[:2] != ("=SUM(A1:A3)", "1e400") or isinstance(number, (str, bool))
                or float(number) != 1e300):
            raise Failure(f"openpyxl reads {read!r} in A4, A5 and A6")
    finally:
        session.stop(process)


def damaged_package(session):
    import openpyxl
    from PIL import Image

    made = openpyxl.Workbook()
    made.active["A1"] = "kept"
    source = session.work / "source.xlsx"
    made.save(source)
    book = session.work / "damaged.xlsx"
    changed_copy(source, book, "_rels/.rels",
                 lambda data: b'<?xml version="1.0" encoding="UTF-8"?>\n')
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        notice = session.window("Opened for Viewing")
        time.sleep(1)
        session.screenshot("damaged-notice.png")
        no_edit_alert(session, "on opening")
        titles = alert_titles(session)
        if sum("Opened for Viewing" in title for title in titles) != 1:
            raise Failure(f"the windows shown are {titles}, not one notice")
        session.xdotool("windowfocus", "--sync", notice)
        session.keys("Return")
        window = session.window("damaged")
        session.closed("Opened for Viewing", window)
        time.sleep(1)
        shot = session.screenshot("damaged-viewing.png")
        no_edit_alert(session, "once the notice is closed")
        x, y = session.origin(window)
        found = Image.open(shot).convert("RGB").getpixel((x + TOOLBAR_SPOT[0],
                                                          y + TOOLBAR_SPOT[1]))
        if not near(found, VIEWING_TOOLBAR):
            raise Failure(f"the toolbar is {found}, not the viewing mode's {VIEWING_TOOLBAR}")
    finally:
        session.stop(process)


def planted_locks(session):
    """The lock beside a workbook planted as a link to a file elsewhere, a dangling link, a FIFO
    and a 2 GiB file: each time the "File in Use" question says no lock can be kept and shows
    within 20 s (planted-lock-fifo.png), the workbook opens for viewing, and nothing beside it
    or elsewhere is created, written or removed."""
    elsewhere = session.work / "elsewhere"
    elsewhere.mkdir(exist_ok=True)
    precious = elsewhere / "thesis.txt"
    precious.write_text("precious words\n")
    plants = {
        "link": lambda lock: lock.symlink_to(precious),
        "dangling": lambda lock: lock.symlink_to(elsewhere / "nothing.txt"),
        "fifo": lambda lock: os.mkfifo(lock),
        "sparse": lambda lock: os.truncate(lock.open("wb").name, 2 << 30),
    }
    session.configure(**{"open-workbooks-for-editing": "true"})
    for name, plant in plants.items():
        folder = session.work / f"planted-{name}"
        folder.mkdir()
        book = folder / "planted.xlsx"
        shutil.copyfile(FIXTURE, book)
        plant(folder / ".~ombrel.planted.xlsx")
        before = sorted((entry.name, entry.is_symlink(), entry.stat(follow_symlinks=False).st_size)
                        for entry in os.scandir(folder))
        started = time.monotonic()
        process = session.start(book)
        try:
            question = session.window("File in Use")
            waited = time.monotonic() - started
            if waited > 20:
                raise Failure(f"the question for a {name} lock took {waited:.1f} s")
            session.screenshot(f"planted-lock-{name}.png")
            session.xdotool("windowfocus", "--sync", question)
            session.keys("Return")
            session.window("planted")
            time.sleep(0.5)
        finally:
            session.stop(process)
        after = sorted((entry.name, entry.is_symlink(), entry.stat(follow_symlinks=False).st_size)
                       for entry in os.scandir(folder))
        if after != before:
            raise Failure(f"beside the workbook with a {name} lock, {before} became {after}")
        if precious.read_text() != "precious words\n":
            raise Failure(f"the file a {name} lock points at was changed")
        if sorted(entry.name for entry in elsewhere.iterdir()) != ["thesis.txt"]:
            raise Failure(f"a {name} lock created {sorted(elsewhere.iterdir())}")


def two_openers(session):
    """Two processes started 5 ms apart on one workbook: one opens it for editing, the other is
    asked about the file in use (two-openers.png)."""
    book = session.work / "raced.xlsx"
    shutil.copyfile(FIXTURE, book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    first = session.start(book)
    time.sleep(0.005)
    second = session.start(book)
    try:
        session.window("File in Use")
        session.screenshot("two-openers.png")
        time.sleep(2)
        asked = session.visible_windows("^File in Use$")
        if len(asked) != 1:
            raise Failure(f"{len(asked)} questions about the file in use, not one")
    finally:
        session.stop(second)
        session.stop(first)


def office_lock(session):
    """A workbook open for editing has LibreOffice's lock beside it, in LibreOffice's own form
    ("name,user,host,DD.MM.YYYY HH:MM,profile URL;" with no line end), and both locks go once
    its window is closed with Ctrl+W, and once SIGTERM ends the program with an unsaved edit,
    which leaves the workbook as it was."""
    import re

    book = session.work / "shared.xlsx"
    shutil.copyfile(FIXTURE, book)
    office = session.work / ".~lock.shared.xlsx#"
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("shared")
        wait_for(office.exists, 20, "LibreOffice's lock beside the workbook")
        line = office.read_bytes()
        form = rb"[^,]+ \(Ombrel\),[^,]+,[^,]+,\d\d\.\d\d\.\d{4} \d\d:\d\d,file:///[^;]*;"
        if not re.fullmatch(form, line):
            raise Failure(f"LibreOffice's lock holds {line!r}, not a line in LibreOffice's form")
        session.xdotool("windowfocus", "--sync", window)
        session.keys("ctrl+w")
        wait_for(lambda: not office.exists()
                 and not (session.work / ".~ombrel.shared.xlsx").exists(), 20,
                 "both locks to go when the window closes")
    finally:
        session.stop(process)
    before = book.read_bytes()
    process = session.start(book)
    try:
        window = session.window("shared")
        wait_for(office.exists, 20, "LibreOffice's lock beside the workbook")
        session.xdotool("windowfocus", "--sync", window)
        session.xdotool("type", "--delay", "50", "12")
        session.keys("Return")
        program = session.running(process)
        program.send_signal(signal.SIGTERM)
        status = program.wait(timeout=20)
        if status != 128 + signal.SIGTERM:
            raise Failure(f"ombrel exits with status {status} on SIGTERM, not 143")
        if office.exists() or (session.work / ".~ombrel.shared.xlsx").exists():
            raise Failure("a lock is left beside the workbook after SIGTERM")
        if book.read_bytes() != before:
            raise Failure("SIGTERM saved the unsaved edit")
    finally:
        session.stop(process)


def immutable_folder_save(session):
    """"Budget in EUR.xlsx", open for editing in the folder "books", which then turns immutable
    (chattr +i): Ctrl+S fails with an alert that names the file and its folder whole
    (immutable-folder.png), and the file is unchanged."""
    books = session.work / "books"
    books.mkdir()
    book = books / "Budget in EUR.xlsx"
    shutil.copyfile(FIXTURE, book)
    before = book.read_bytes()
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("Budget in EUR")
        if subprocess.run(["chattr", "+i", str(books)], capture_output=True).returncode != 0:
            print("skipped: chattr +i is not permitted or not supported here")
            return
        session.xdotool("windowfocus", "--sync", window)
        session.xdotool("type", "--delay", "50", "12")
        session.keys("Return", "ctrl+s")
        alert = session.window("^Ombrel$")
        session.screenshot("immutable-folder.png")
        told = alert_text(session, alert)
        # Each name is set apart by FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE.
        expected = ("“\u2068Budget in EUR.xlsx\u2069” cannot be saved because the folder "
                    "“\u2068books\u2069” cannot be written to (Operation not permitted).")
        if expected not in told:
            raise Failure(f"the failed save says {told!r}")
        if book.read_bytes() != before:
            raise Failure("the workbook changed although its save failed")
    finally:
        subprocess.run(["chattr", "-i", str(books)], capture_output=True)
        session.stop(process)


def typed_and_saved(session, opened, written, title):
    """Opens `opened` for editing, types 12 into A1 and saves with Ctrl+S; returns what
    openpyxl reads in A1 of `written` once it has changed, and whether an alert showed."""
    import openpyxl

    before = written.stat().st_mtime_ns
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(opened)
    try:
        window = session.window(title)
        session.xdotool("windowfocus", "--sync", window)
        session.xdotool("type", "--delay", "50", "12")
        session.keys("Return", "ctrl+s")
        wait_for(lambda: written.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        alerted = bool(session.visible_windows("^Ombrel$"))
        if alerted:
            session.screenshot(f"{written.stem[:20]}-alert.png")
        return openpyxl.load_workbook(written).worksheets[0]["A1"].value, alerted
    finally:
        session.stop(process)


def save_through_link(session):
    """A workbook opened through a symbolic link, edited and saved with Ctrl+S: the file the
    link points at holds the edit, and the link is still a link."""
    synced = session.work / "synced"
    synced.mkdir(exist_ok=True)
    real = synced / "linked.xlsx"
    shutil.copyfile(FIXTURE, real)
    link = session.work / "linked.xlsx"
    link.symlink_to(real)
    value, alerted = typed_and_saved(session, link, real, "linked")
    if alerted:
        raise Failure("an alert shows after the save through the link")
    if not link.is_symlink():
        raise Failure("the save replaced the link")
    if value != 12:
        raise Failure(f"the file the link points at holds {value!r} in A1, not 12")


def long_name_save(session):
    """A workbook whose name is 230 bytes, edited and saved with Ctrl+S."""
    book = session.work / ("L" * 225 + ".xlsx")
    shutil.copyfile(FIXTURE, book)
    value, alerted = typed_and_saved(session, book, book, "^LLLLLLLL")
    if alerted or value != 12:
        raise Failure(f"the workbook with a 230-byte name holds {value!r} in A1, not 12"
                      + (", and an alert shows" if alerted else ""))


def typed_name_question(session):
    """A new workbook saved by typing "report" where report.xlsx exists: the program asks about
    report.xlsx (typed-name-question.png), and Escape and Return, the question's default, leave
    report.xlsx as it was, no other file beside it and the window untitled."""
    folder = session.work / "typed"
    folder.mkdir()
    report = folder / "report.xlsx"
    shutil.copyfile(FIXTURE, report)
    before = report.read_bytes()
    session.configure()
    process = session.start()
    try:
        window = session.window("Untitled")
        session.xdotool("type", "--delay", "50", "12")
        session.keys("Return")
        for answer in ("Escape", "Return"):
            session.xdotool("windowfocus", "--sync", window)
            session.keys("ctrl+s")
            session.window("^Save")
            session.xdotool("key", "ctrl+a")
            session.xdotool("type", "--delay", "20", str(folder / "report"))
            session.xdotool("key", "Return")
            question = session.window("^File Already Exists$")
            if answer == "Escape":
                session.screenshot("typed-name-question.png")
            told = alert_text(session, question)
            if "“\u2068report.xlsx\u2069” already exists." not in told:
                raise Failure(f"the question before the save says {told!r}")
            session.keys(answer)
            session.closed("File Already Exists", window)
            time.sleep(1)
            if report.read_bytes() != before:
                raise Failure(f"report.xlsx was replaced after {answer} in the question")
            left = sorted(entry.name for entry in folder.iterdir())
            if left != ["report.xlsx"]:
                raise Failure(f"the folder holds {left!r} after {answer} in the question")
            if not session.visible_windows("^Untitled"):
                raise Failure(f"the window is no longer untitled after {answer}")
    finally:
        session.stop(process)


def changed_on_disk_own_name(session):
    """A workbook open for editing, rewritten by openpyxl, then edited and saved with Ctrl+S;
    "File Changed on Disk" answered with its default, "Save As…", and the workbook's own name
    typed in the panel, once as "chg" and once as "chg.xlsx": the program asks before it
    replaces the other program's version, saying so (changed-own-name-question.png), and
    Escape and Return, the question's default, keep that version."""
    import openpyxl

    folder = session.work / "changed-own-name"
    folder.mkdir()
    book = folder / "chg.xlsx"
    shutil.copyfile(FIXTURE, book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = edited_after_theirs(session, book, "chg")
        for typed, answer in (("chg", "Escape"), ("chg.xlsx", "Return")):
            session.xdotool("windowfocus", "--sync", window)
            session.keys("ctrl+s")
            session.window("File Changed on Disk")
            session.keys("Return")
            session.window("^Save")
            session.xdotool("key", "ctrl+a")
            session.xdotool("type", "--delay", "20", str(folder / typed))
            session.xdotool("key", "Return")
            question = session.window("^File Already Exists$")
            if answer == "Escape":
                session.screenshot("changed-own-name-question.png")
            told = alert_text(session, question)
            if ("“\u2068chg.xlsx\u2069” is this workbook’s own file, which another program "
                    "changed" not in told):
                raise Failure(f"typed {typed!r}, the question before the save says {told!r}")
            session.keys(answer)
            session.closed("File Already Exists", window)
            time.sleep(1)
            sheet = openpyxl.load_workbook(book).worksheets[0]
            if sheet["B2"].value != "theirs" or sheet["A1"].value == 12:
                raise Failure(f"typed {typed!r} and answered {answer}, the file holds B2 = "
                              f"{sheet['B2'].value!r} and A1 = {sheet['A1'].value!r}: the "
                              "other program's version is lost")
            if "*" not in " ".join(session.xdotool("getwindowname", window)):
                raise Failure(f"typed {typed!r} and answered {answer}, the window no longer "
                              "shows its change mark")
    finally:
        session.stop(process)


def save_held_before_exchange(session, library):
    """Four saves, each held 4 s by the preloaded `library` after their last check, just before
    the new file takes the workbook's place (renameat2): during the first the
    temporary file is swapped for a link to a private file elsewhere, during the second openpyxl
    writes B2 = "theirs" into the workbook, during the third nothing happens; a fourth, of a new
    workbook to a name where no file stands, during which openpyxl makes a workbook there."""
    import openpyxl

    if not library.is_file():
        raise Failure(f"{library} is not built (the target corvane-hold-call makes it)")
    elsewhere = session.work / "held-elsewhere"
    elsewhere.mkdir(exist_ok=True)
    secret = elsewhere / "secret.txt"
    secret.write_bytes(b"secret words\n")
    secret.chmod(0o600)
    session.configure(**{"open-workbooks-for-editing": "true"})

    def held_save(name, during):
        """Opens a copy of the fixture (mode 0644) for editing, types 12 into A1 and saves
        with Ctrl+S; runs `during(book, temporary)` while the save is held; returns the book, its
        bytes before, the temporary file's path, the window and the process, once the save went
        on."""
        folder = session.work / f"held-{name}"
        folder.mkdir()
        book = folder / "held.xlsx"
        shutil.copyfile(FIXTURE, book)
        book.chmod(0o644)
        original = book.read_bytes()
        signal = session.work / f"held-{name}.signal"
        released = session.work / f"held-{name}.signal.released"
        process = session.start(book, env={
            "LD_PRELOAD": str(library), "CORVANE_HOLD_CALL": "renameat2",
            "CORVANE_HOLD_SECONDS": "4", "CORVANE_HOLD_SIGNAL": str(signal)})
        window = session.window("held")
        session.xdotool("windowfocus", "--sync", window)
        session.xdotool("type", "--delay", "50", "12")
        session.keys("Return", "ctrl+s")
        wait_for(lambda: signal.exists() and signal.read_text().endswith("\n"), 20,
                 "the save to be held before the exchange")
        temporary = pathlib.Path(signal.read_text().strip())
        if released.exists():
            raise Failure(f"the save went on before the {name} check acted")
        during(book, temporary)
        wait_for(released.exists, 20, "the held save to go on")
        time.sleep(1)
        return book, original, temporary, window, process

    def keeps_secret(what):
        mode = secret.stat().st_mode & 0o7777
        if secret.read_bytes() != b"secret words\n" or mode != 0o600:
            raise Failure(f"{what}, the private file holds {secret.read_bytes()!r} with mode "
                          f"{mode:o}")
        if sorted(entry.name for entry in elsewhere.iterdir()) != ["secret.txt"]:
            raise Failure(f"{what}, {sorted(elsewhere.iterdir())} stand beside the private file")

    def regular(book, what):
        if book.is_symlink() or not book.is_file():
            raise Failure(f"{what}, the workbook is no longer a regular file")
        if book.stat().st_mode & 0o7777 != 0o644:
            raise Failure(f"{what}, the workbook's mode is {book.stat().st_mode & 0o7777:o}")

    def swap(book, temporary):
        side = temporary.parent / "swapped-in"
        side.symlink_to(secret)
        os.rename(side, temporary)

    book, original, temporary, window, process = held_save("swapped", swap)
    try:
        what = "with the temporary file swapped for a link after the last check"
        alert = wait_for(lambda: session.visible_windows("^Ombrel$"), 20, "the save's alert")[0]
        session.screenshot("held-swapped.png")
        said = alert_text(session, alert)
        if "“\u2068held.xlsx\u2069” was not saved" not in said or "symbolic link" not in said:
            raise Failure(f"{what}, the alert says {said!r}")
        keeps_secret(what)
        regular(book, what)
        if book.read_bytes() != original:
            raise Failure(f"{what}, the workbook's bytes changed")
        if not temporary.is_symlink() or os.readlink(temporary) != str(secret):
            raise Failure(f"{what}, the link put at the temporary name was not left as it was")
    finally:
        session.stop(process)

    def theirs(book, temporary):
        workbook = openpyxl.load_workbook(book)
        workbook.worksheets[0]["B2"] = "theirs"
        workbook.save(book)

    book, original, temporary, window, process = held_save("changed", theirs)
    try:
        what = "with the workbook written by openpyxl after the last check"
        keeps_theirs(session, window, book, "held-changed.png", what)
        keeps_secret(what)
        regular(book, what)
    finally:
        session.stop(process)

    book, original, temporary, window, process = held_save("quiet", lambda book, temporary: None)
    try:
        what = "with nothing done after the last check"
        if session.visible_windows("^Ombrel$") or session.visible_windows("File Changed"):
            session.screenshot("held-quiet.png")
            raise Failure(f"{what}, the save shows an alert or a question")
        value = openpyxl.load_workbook(book).worksheets[0]["A1"].value
        if value != 12:
            raise Failure(f"{what}, the workbook holds {value!r} in A1, not 12")
        regular(book, what)
        keeps_secret(what)
        left = [entry.name for entry in book.parent.iterdir() if ".corvane-" in entry.name]
        if left:
            raise Failure(f"{what}, {left} stay beside the workbook")
    finally:
        session.stop(process)

    # A new workbook saved where no file stands, while openpyxl makes a workbook at that name
    # during the held rename: the save asks, and Escape keeps that workbook.
    folder = session.work / "held-made"
    folder.mkdir()
    book = folder / "made.xlsx"
    signal = session.work / "held-made.signal"
    released = session.work / "held-made.signal.released"
    process = session.start(env={
        "LD_PRELOAD": str(library), "CORVANE_HOLD_CALL": "renameat2",
        "CORVANE_HOLD_SECONDS": "4", "CORVANE_HOLD_SIGNAL": str(signal)})
    try:
        what = "with a workbook made at a new workbook's name during its held save"
        window = session.window("Untitled")
        session.xdotool("type", "--delay", "50", "12")
        session.keys("Return", "ctrl+s")
        session.window("^Save")
        session.xdotool("key", "ctrl+a")
        session.xdotool("type", "--delay", "20", str(book))
        session.xdotool("key", "Return")
        wait_for(lambda: signal.exists() and signal.read_text().endswith("\n"), 20,
                 "the new workbook's save to be held before its rename")
        if released.exists():
            raise Failure(f"{what}, the save went on before openpyxl made the workbook")
        made = openpyxl.Workbook()
        made.active["B2"] = "theirs"
        made.save(book)
        wait_for(released.exists, 20, "the held save to go on")
        keeps_theirs(session, window, book, "held-made.png", what)
        left = [entry.name for entry in folder.iterdir() if ".corvane-" in entry.name]
        if left:
            raise Failure(f"{what}, {left} stay beside the workbook")
    finally:
        session.stop(process)


def names_as_given(session):
    """`ombrel x[*]y.xlsx` is titled "x[*]y", and a workbook whose name holds the bytes FF FE
    opens from the command line titled "a\\xFF\\xFEb", with no alert."""
    import re

    session.configure()
    for name, title, shot in (("x[*]y.xlsx", "x[*]y", "names-bracket-star.png"),
                              (os.fsdecode(b"a\xff\xfeb.xlsx"), "a\\xFF\\xFEb",
                               "names-not-utf8.png")):
        book = session.work / name
        shutil.copyfile(FIXTURE, book)
        process = session.start(book)
        try:
            window = session.window("^" + re.escape(title))
            session.screenshot(shot)
            shown = " ".join(session.xdotool("getwindowname", window))
            if shown.split(" \u2014 ")[0] != title:
                raise Failure(f"{name!r} is titled {shown!r}, not {title!r}")
            time.sleep(0.5)
            if session.visible_windows("^Ombrel$"):
                raise Failure(f"an alert shows on opening {name!r}")
        finally:
            session.stop(process)


def removed_private_lock(session):
    """A workbook open for editing whose .~ombrel. lock is then removed: a second ombrel on it is
    asked about the file in use (removed-lock.png), and LibreOffice's lock beside it stays as the
    first program wrote it."""
    book = session.work / "unlocked.xlsx"
    shutil.copyfile(FIXTURE, book)
    office = session.work / ".~lock.unlocked.xlsx#"
    own = session.work / ".~ombrel.unlocked.xlsx"
    session.configure(**{"open-workbooks-for-editing": "true"})
    first = session.start(book)
    try:
        session.window("unlocked")
        wait_for(lambda: office.exists() and own.exists(), 20, "both locks beside the workbook")
        line = office.read_bytes()
        inode = office.stat().st_ino
        own.unlink()
        second = session.start(book)
        try:
            session.window("File in Use")
            session.screenshot("removed-lock.png")
            if not office.exists() or office.stat().st_ino != inode or office.read_bytes() != line:
                raise Failure("the second program removed or rewrote the first one's "
                              "LibreOffice lock")
        finally:
            session.stop(second)
    finally:
        session.stop(first)


# The parts of a workbook as XlsxWriter writes it: formulas with their results stored, and a
# calcPr asking for a full calculation on load.
FRESH_RESULTS_PARTS = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.'
        'openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType='
        '"application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
        'ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType='
        '"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.'
        'openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/'
        'worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType='
        '"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
    "_rels/.rels":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://'
        'schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type='
        '"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="http://'
        'schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.'
        'openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" '
        'sheetId="1" r:id="rId1"/><sheet name="Report" sheetId="2" r:id="rId2"/></sheets>'
        '<calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>',
    "xl/_rels/workbook.xml.rels":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://'
        'schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type='
        '"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
        'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.'
        'openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/'
        'sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/'
        'officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
    "xl/styles.xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="http://'
        'schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val='
        '"11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill '
        'patternType="none"/></fill></fills><borders count="1"><border/></borders><cellXfs '
        'count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellXfs>'
        '</styleSheet>',
    "xl/worksheets/sheet1.xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="http://'
        'schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:C3"/>'
        '<sheetData><row r="1"><c r="A1"><v>10</v></c><c r="C1"><v>5</v></c></row><row r="2">'
        '<c r="A2"><v>20</v></c></row><row r="3"><c r="A3"><f>SUM(A1:A2)</f><v>30</v></c>'
        '<c r="C3"><f>C1*3</f><v>15</v></c></row></sheetData></worksheet>',
    "xl/worksheets/sheet2.xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="http://'
        'schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1"/><sheetData>'
        '<row r="1"><c r="A1"><f>Data!A3*2</f><v>60</v></c></row></sheetData></worksheet>',
}


def fresh_results(session):
    import openpyxl
    import zipfile

    book = session.work / "fresh.xlsx"
    with zipfile.ZipFile(book, "w", zipfile.ZIP_DEFLATED) as written:
        for name, text in FRESH_RESULTS_PARTS.items():
            written.writestr(name, text)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        session.window("fresh")
        session.xdotool("type", "--delay", "50", "100")
        session.keys("Return")
        time.sleep(0.5)
        no_edit_alert(session, "after 100 typed into A1")
        before = book.stat().st_mtime_ns
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        session.screenshot("fresh-results.png")
    finally:
        session.stop(process)
    stored = openpyxl.load_workbook(book, data_only=True)
    read = (stored["Data"]["A1"].value, stored["Data"]["A3"].value,
            stored["Report"]["A1"].value, stored["Data"]["C3"].value)
    if read != (100, 120, 240, 15):
        raise Failure(f"openpyxl's data_only read gives {read!r} in Data!A1, Data!A3, Report!A1 "
                      "and Data!C3, not (100, 120, 240, 15)")
    formulas = openpyxl.load_workbook(book)
    texts = (formulas["Data"]["A3"].value, formulas["Data"]["C3"].value,
             formulas["Report"]["A1"].value)
    if texts != ("=SUM(A1:A2)", "=C1*3", "=Data!A3*2"):
        raise Failure(f"openpyxl reads the formulas {texts!r}")
    if shutil.which("soffice") is None:
        print("note: LibreOffice is not installed; its read of the stored results is skipped")
        return
    shown = subprocess.run(
        [sys.executable, str(ROOT / "scripts/interop-read-back.py"), "soffice-stored",
         str(book)], capture_output=True, text=True)
    if shown.returncode != 0:
        raise Failure(f"LibreOffice could not read the saved file: {shown.stderr}")
    if "Data\tA3\t?\t120" not in shown.stdout.splitlines():
        raise Failure(f"LibreOffice shows, with its default settings:\n{shown.stdout}")


def made_here_saves(session):
    """A workbook made in the program stores, from its second save on, the results the grid
    shows; Paste Values Only stores numbers as numbers, with every digit."""
    import openpyxl

    book = session.work / "made-here.xlsx"

    def saved(what):
        before = book.stat().st_mtime_ns
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, what)
        time.sleep(0.5)

    def typed(*texts):
        for text in texts:
            session.xdotool("type", "--delay", "50", text)
            session.keys("Return")
        time.sleep(0.5)

    session.configure()
    process = session.start()
    try:
        session.window("Untitled")
        typed("1", "2", "=SUM(A1:A2)")
        no_edit_alert(session, "after 1, 2 and =SUM(A1:A2) typed into a new workbook")
        session.keys("ctrl+s")
        session.window("^Save")
        session.xdotool("key", "ctrl+a")
        session.xdotool("type", "--delay", "20", str(book))
        session.xdotool("key", "Return")
        wait_for(lambda: book.exists(), 20, "the first save")
        time.sleep(0.5)
        session.window("made-here")
        first = openpyxl.load_workbook(book, data_only=True).active["A3"].value
        if first != 3:
            raise Failure(f"openpyxl reads {first!r} in A3 after the first save, not 3")
        session.keys("ctrl+Home")
        typed("100")
        saved("the second save")
        second = openpyxl.load_workbook(book, data_only=True).active["A3"].value
        if second != 102:
            raise Failure(f"openpyxl reads {second!r} in A3 after the second save, not 102")
        if shutil.which("soffice") is not None:
            shown = subprocess.run(
                [sys.executable, str(ROOT / "scripts/interop-read-back.py"), "soffice-stored",
                 str(book)], capture_output=True, text=True)
            if "Sheet1\tA3\t?\t102" not in shown.stdout.splitlines():
                raise Failure("LibreOffice shows, with its default settings:\n"
                              f"{shown.stdout}{shown.stderr}")

        # E1:E5 copied, then pasted as values at G1.
        session.keys("ctrl+Home", "Right", "Right", "Right", "Right")
        typed("12.5", "=1/3", "12345678901234", "abc", "TRUE")
        session.keys("ctrl+Home", "Right", "Right", "Right", "Right")
        session.keys("shift+Down", "shift+Down", "shift+Down", "shift+Down", "ctrl+c")
        time.sleep(0.5)
        session.keys("ctrl+Home", "Right", "Right", "Right", "Right", "Right", "Right",
                     "ctrl+alt+v")
        time.sleep(0.5)
        no_edit_alert(session, "after Paste Values Only")
        session.screenshot("made-here-values-pasted.png")
        saved("the save after Paste Values Only")
    finally:
        session.stop(process)
    sheet = openpyxl.load_workbook(book, data_only=True).active
    pasted = [sheet.cell(row=row, column=7).value for row in range(1, 6)]
    if (pasted != [12.5, 1 / 3, 12345678901234, "abc", True]
            or not all(isinstance(value, (int, float)) for value in pasted[:3])):
        raise Failure(f"openpyxl reads {pasted!r} in G1:G5 after Paste Values Only")


def array_formula_meaning(session):
    import openpyxl

    book = session.work / "arrays.xlsx"
    made = openpyxl.Workbook()
    for row, value in enumerate((1, 2, 30, 4, 5), start=1):
        made.active.cell(row=row, column=1, value=value)
    made.active["D3"] = "=SUM(A1:A5*2)"
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        session.window("arrays")
        session.keys("Right", "Right", "Down", "Down")
        session.xdotool("type", "--delay", "50", "=SUM(A1:A5*2)")
        session.keys("Return")
        time.sleep(0.5)
        session.keys("ctrl+Home", "alt+Up")
        time.sleep(0.5)
        no_edit_alert(session, "after Insert Rows Above")
        before = book.stat().st_mtime_ns
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.5)
        session.screenshot("array-formula-meaning.png")
    finally:
        session.stop(process)
    stored = openpyxl.load_workbook(book, data_only=True).active
    read = (stored["C4"].value, stored["D4"].value)
    if read != (84, 60):
        raise Failure(f"openpyxl's data_only read gives {read!r} in C4 and D4, not (84, 60)")
    formulas = openpyxl.load_workbook(book).active
    # openpyxl 3.0 keeps an array formula's attributes beside the sheet, later versions in the
    # value.
    arrays = getattr(formulas, "formula_attributes", {})
    typed, kept = formulas["C4"].value, formulas["D4"].value
    typed_array = (getattr(typed, "ref", None) == "C4"
                   or arrays.get("C4", {}).get("t") == "array")
    if not typed_array or getattr(typed, "text", typed) != "=SUM(A2:A6*2)":
        raise Failure(f"openpyxl reads C4 as {typed!r}, not the array formula =SUM(A2:A6*2)")
    if kept != "=SUM(A2:A6*2)" or "D4" in arrays:
        raise Failure(f"openpyxl reads D4 as {kept!r}, not the plain formula =SUM(A2:A6*2)")


def array_formula_bar(session):
    from PIL import Image, ImageChops

    book = session.work / "array-formulas.xlsx"
    shutil.copyfile(ARRAY_FORMULAS, book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        window = session.window("array-formulas")
        x, y = session.origin(window)
        band = (x + FORMULA_TEXT_BAND[0], y + FORMULA_TEXT_BAND[1], x + FORMULA_TEXT_BAND[2],
                y + FORMULA_TEXT_BAND[3])

        def shown(cell, *keys):
            session.keys(*keys)
            time.sleep(0.5)
            shot = session.screenshot(f"array-formula-bar-{cell}.png")
            return Image.open(shot).convert("RGB").crop(band)

        anchor = shown("c2", "ctrl+Home", "Right", "Right", "Down")
        if ink(anchor, (0, 0) + anchor.size, (255, 255, 255)) == 0:
            raise Failure("the formula bar shows nothing with C2 selected")
        for cell in ("c3", "c4"):
            if ImageChops.difference(anchor, shown(cell, "Down")).getbbox() is not None:
                raise Failure(f"the formula bar shows with {cell.upper()} selected another text "
                              "than with C2, the array formula's anchor")
        plain = shown("g2", "Up", "Up", "Right", "Right", "Right", "Right")
        if ImageChops.difference(anchor, plain).getbbox() is None:
            raise Failure("the formula bar shows with G2 selected what it shows with C2")
    finally:
        session.stop(process)


def alert_text(session, alert):
    """The title and sentence of the alert, as Ctrl+C copies them."""
    session.xdotool("windowfocus", "--sync", alert)
    time.sleep(0.3)
    session.xdotool("key", "--window", alert, "ctrl+c")
    time.sleep(0.5)
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=session.env,
                          capture_output=True, check=True, timeout=10).stdout.decode()


def structural_refusals(session, corpus):
    """Insert Rows Above (Alt+Up) on a workbook with a note and on the corpus's budget, which
    holds custom XML data: the alert names what blocks the edit in words, and no part path
    (refusal-note.png, refusal-custom-xml.png)."""
    import openpyxl
    from openpyxl.comments import Comment

    noted = session.work / "noted.xlsx"
    made = openpyxl.Workbook()
    made.active.title = "Budget"
    made.active["A1"] = "rent"
    made.active["A1"].comment = Comment("Check the amount.", "me")
    made.save(noted)
    budget = session.work / "budget.xlsx"
    shutil.copyfile(corpus / "poi/simple-monthly-budget.xlsx", budget)
    session.configure(**{"open-workbooks-for-editing": "true"})
    for book, words, shot in ((noted, "notes on the sheet \u201cBudget\u201d",
                               "refusal-note.png"),
                              (budget, "custom XML data", "refusal-custom-xml.png")):
        process = session.start(book)
        try:
            window = session.window(book.stem)
            session.keys("alt+Up")
            alert = session.window("Unable to Complete the Edit")
            session.screenshot(shot)
            text = alert_text(session, alert)
            if words not in text or "Values and formatting can still be edited." not in text:
                raise Failure(f"the refusal on {book.name} reads {text!r}")
            if any(path in text for path in ("xl/", "customXml/", ".vml")):
                raise Failure(f"the refusal on {book.name} names a part: {text!r}")
            session.keys("Return")
            session.closed("Unable to Complete the Edit", window)
        finally:
            session.stop(process)


def damaged_sheet(session):
    """A workbook whose second sheet's XML is cut in the middle of a cell: the one alert names
    the sheet in words, with no "malformed", "end tag" or byte offset outside its details
    (damaged-sheet.png)."""
    import openpyxl
    import re

    made = openpyxl.Workbook()
    made.active["A1"] = "kept"
    notes = made.create_sheet("Notes")
    notes["A1"] = "first"
    notes["A2"] = "second"
    source = session.work / "whole.xlsx"
    made.save(source)
    book = session.work / "cut-sheet.xlsx"
    changed_copy(source, book, "xl/worksheets/sheet2.xml",
                 lambda data: data[:data.index(b'<c r="A2"') + 6])
    process = session.start(book)
    try:
        alert = session.window("Ombrel")
        session.screenshot("damaged-sheet.png")
        shown = alert_text(session, alert)
        if "The sheet \u201cNotes\u201d is damaged and cannot be read." not in shown:
            raise Failure(f"the alert reads {shown!r}")
        if re.search(r"malformed|end tag|byte \d", shown):
            raise Failure(f"the alert speaks of the parser: {shown!r}")
    finally:
        session.stop(process)


def ctrl_page_down(session):
    """On a workbook of two sheets opened for editing, Ctrl+Page Down shows the second sheet:
    text typed then lands there, as openpyxl reads after Ctrl+S; Ctrl+Page Up goes back."""
    import openpyxl

    book = session.work / "two-sheets.xlsx"
    made = openpyxl.Workbook()
    made.active.title = "First"
    made.create_sheet("Second")
    made.save(book)
    session.configure(**{"open-workbooks-for-editing": "true"})
    process = session.start(book)
    try:
        session.window("two-sheets")
        session.keys("ctrl+Next")
        session.xdotool("type", "--delay", "50", "second")
        session.keys("Return", "ctrl+Prior")
        session.xdotool("type", "--delay", "50", "first")
        session.keys("Return")
        session.screenshot("ctrl-page-keys.png")
        before = book.stat().st_mtime_ns
        session.keys("ctrl+s")
        wait_for(lambda: book.stat().st_mtime_ns != before, 20, "the save")
        time.sleep(0.3)
        saved = openpyxl.load_workbook(book)
        read = (saved["First"]["A1"].value, saved["Second"]["A1"].value)
        if read != ("first", "second"):
            raise Failure(f"openpyxl reads {read!r} in First!A1 and Second!A1")
    finally:
        session.stop(process)


def edits_during_a_held_save(session, library):
    """A save held before its exchange while B1 is deleted: the document it wrote, A1 deleted,
    is the saved one, so undoing back to the workbook as opened is a change to save."""
    import openpyxl

    if not library.is_file():
        raise Failure(f"{library} is not built (the target corvane-hold-call makes it)")
    session.configure(**{"open-workbooks-for-editing": "true"})
    book = session.work / "overlap.xlsx"
    workbook = openpyxl.Workbook()
    workbook.active["A1"] = "a"
    workbook.active["B1"] = "b"
    workbook.save(book)
    signal = session.work / "overlap.signal"
    released = session.work / "overlap.signal.released"
    process = session.start(book, env={
        "LD_PRELOAD": str(library), "CORVANE_HOLD_CALL": "renameat2",
        "CORVANE_HOLD_SECONDS": "4", "CORVANE_HOLD_SIGNAL": str(signal)})
    try:
        window = session.window("overlap")

        def marked():
            return "*" in " ".join(session.xdotool("getwindowname", window))

        session.keys("Delete", "ctrl+s")
        wait_for(lambda: signal.exists() and signal.read_text().endswith("\n"), 20,
                 "the save to be held before the exchange")
        session.keys("Right", "Delete")
        if released.exists():
            raise Failure("the save went on before B1 was deleted")
        wait_for(released.exists, 20, "the held save to go on")
        time.sleep(1)
        cells = openpyxl.load_workbook(book).worksheets[0]
        if (cells["A1"].value, cells["B1"].value) != (None, "b"):
            raise Failure(f"the save wrote A1 = {cells['A1'].value!r}, B1 = "
                          f"{cells['B1'].value!r}, not A1 empty and B1 = 'b'")
        for keys, expected, what in (((), True, "once saved with B1 deleted meanwhile"),
                                     (("ctrl+z",), False, "with B1's deletion undone"),
                                     (("ctrl+z",), True, "undone back to the workbook as opened")):
            session.keys(*keys)
            time.sleep(0.3)
            if marked() != expected:
                session.screenshot("save-overlap-undone.png")
                raise Failure(f"{what}, the title is "
                              f"{' '.join(session.xdotool('getwindowname', window))!r}")
        session.screenshot("save-overlap-undone.png")
        session.keys("ctrl+w")
        session.window("Save changes")
        session.screenshot("save-overlap-close.png")
        session.keys("Escape")
        session.closed("Save changes", window)
        if process.poll() is not None:
            raise Failure("Escape in the close question ended the program")
        cells = openpyxl.load_workbook(book).worksheets[0]
        if (cells["A1"].value, cells["B1"].value) != (None, "b"):
            raise Failure(f"after the close question the file holds A1 = {cells['A1'].value!r}")
    finally:
        session.stop(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("ombrel", type=pathlib.Path)
    parser.add_argument("--artefacts", type=pathlib.Path,
                        default=pathlib.Path.cwd() / "ombrel-end-to-end")
    parser.add_argument("--corpus", type=pathlib.Path, default=ROOT.parent / "shared/corpus",
                        help="the folder of third-party workbooks")
    parser.add_argument("--only", default="",
                        help="run only the checks whose names hold this text")
    parser.add_argument("--hold-call", type=pathlib.Path,
                        help="the library that holds a system call (default: "
                             "libcorvane-hold-call.so beside OMBREL)")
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
                ("new document", lambda: new_document_toolbar(
                    session, "new-document.png", LIGHT_TOOLBAR)),
                ("dark appearance", lambda: new_document_toolbar(
                    session, "dark-appearance.png", DARK_TOOLBAR,
                    **{"workbook-appearance": "dark"})),
                ("window layout", lambda: window_layout(session)),
                ("edit and save", lambda: edit_and_save(session)),
                ("zoom levels", lambda: zoom_levels(session)),
                ("point scale", lambda: point_scale(session)),
                ("wrapped row", lambda: wrapped_row(session, arguments.corpus)),
                ("unreadable file", lambda: unreadable_file(session)),
                ("sheet manager", lambda: sheet_manager(session)),
                ("added sheet", lambda: added_sheet(session)),
                ("formula bar", lambda: formula_bar(session)),
                ("formula pointing", lambda: formula_pointing(session)),
                ("context menu rows", lambda: context_menu_rows(session)),
                ("dialog habits", lambda: dialog_habits(session)),
                ("column resize", lambda: column_resize(session)),
                ("shortcut help", lambda: shortcut_help(session)),
                ("clipboard", lambda: clipboard(session)),
                ("csv export", lambda: csv_export(session)),
                ("csv close with discard", lambda: csv_close_discard(session)),
                ("grid keyboard", lambda: grid_keyboard(session)),
                ("key aliases", lambda: key_aliases(session)),
                ("pictures", lambda: pictures(session)),
                ("function guide and row editor", lambda: guide_and_row_editor(session)),
                ("filter and data map", lambda: filter_and_data_map(session)),
                ("svg picture edit", lambda: svg_picture_edit(session)),
                ("inspector fill", lambda: inspector_fill(session)),
                ("icon sets", lambda: icon_sets(session, arguments.corpus)),
                ("text box outline", lambda: text_box_outline(session, arguments.corpus)),
                ("go to far cell", lambda: go_to_far_cell(session)),
                ("frozen row scrolled", lambda: frozen_row_scrolled(session)),
                ("frozen row home and end", lambda: frozen_row_home_end(session)),
                ("long word", lambda: long_word(session)),
                ("path click", lambda: path_click(session)),
                ("palette while editing", lambda: palette_while_editing(session)),
                ("changed on disk", lambda: changed_on_disk(session)),
                ("find while editing", lambda: find_while_editing(session)),
                ("delete picture", lambda: delete_picture(session)),
                ("inspector wheel", lambda: inspector_wheel(session)),
                ("typed formula and numbers", lambda: typed_formula_and_numbers(session)),
                ("damaged package", lambda: damaged_package(session)),
                ("planted locks", lambda: planted_locks(session)),
                ("two openers", lambda: two_openers(session)),
                ("office lock", lambda: office_lock(session)),
                ("immutable folder save", lambda: immutable_folder_save(session)),
                ("save through a link", lambda: save_through_link(session)),
                ("long name save", lambda: long_name_save(session)),
                ("typed name question before the save", lambda: typed_name_question(session)),
                ("changed on disk, saved as its own name",
                 lambda: changed_on_disk_own_name(session)),
                ("save held before the exchange", lambda: save_held_before_exchange(
                    session, (arguments.hold_call or arguments.ombrel.resolve().parent
                              / "libcorvane-hold-call.so").resolve())),
                ("fresh results", lambda: fresh_results(session)),
                ("made here saves", lambda: made_here_saves(session)),
                ("array formula meaning", lambda: array_formula_meaning(session)),
                ("array formula bar", lambda: array_formula_bar(session)),
                ("structural refusals", lambda: structural_refusals(session, arguments.corpus)),
                ("damaged sheet", lambda: damaged_sheet(session)),
                ("ctrl page down", lambda: ctrl_page_down(session)),
                ("names as given", lambda: names_as_given(session)),
                ("removed private lock", lambda: removed_private_lock(session)),
                ("edits during a held save", lambda: edits_during_a_held_save(
                    session, (arguments.hold_call or arguments.ombrel.resolve().parent
                              / "libcorvane-hold-call.so").resolve())),
            ]
            for name, check in checks:
                if arguments.only not in name:
                    continue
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
