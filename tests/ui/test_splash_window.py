"""The splash dialog of zorui_win.dll on a private X display, driven through its exports by
ui_host.exe (no manifest of its own) and looked at from outside by uiprobe and screenshots:
size, region and picture as the generator draws them, the progress bar's rules, the status
text, dragging, closing and a second Create; where the status text and the bar sit on the
picture; at depth 24 and 16, and at 120 DPI."""

import os
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "tools", "splash"))
import make_splash  # noqa: E402
import splash_host  # noqa: E402
from splash_host import HostRun, control, probe  # noqa: E402
import zor_rig  # noqa: E402

PROGRESS = 1000
STATUS = 1001
HTCAPTION = 2


# A long status in French, and one longer than the status control, which wraps it and shows
# its first line.
LONG_STATUS = "Lecture des informations de mise \u00e0 jour..."
OVERLONG_STATUS = LONG_STATUS + " fichier 1234 sur 5678, 123456789 octets restants"
# Pixels of the picture's dark band, which the status text and the bar are drawn on, and the
# frame along its outline (rows and columns at the picture's own size).
DARK_BAND = (215, 265)
# How far the text's and the bar's middles may lie from the picture's: the template's own
# offsets (3 and 2 pixels at the picture's size) and a pixel of rounding.
CENTRE_SLACK = 5


def drawn_by_bar(colour):
    """The bar's grey border, its fill and its white background; the dark band and the frame
    beside it have less red or less green."""
    return colour[0] >= 48 and colour[1] >= 128


def check_layout(case, prefix, display, scale):
    """The status text (white) and the bar (border, fill and background) measured on screen: both
    centred on the picture, inside its frame and on its dark band, for a long and an overlong
    status."""
    for status in (LONG_STATUS, OVERLONG_STATUS):
        run = HostRun(prefix, ["create", "text 1 " + status, "progress 50", "pump 300", "pause", "destroy"])
        case.addCleanup(run.close)
        run.pause()
        state = probe(prefix)[0]
        screen = Screen(display)
        run.finish()
        left, top, right, bottom = state["rect"]
        width = right - left
        middle = width / 2.0
        frame = make_splash.EDGE_BAND * scale
        band = (DARK_BAND[0] * scale, DARK_BAND[1] * scale)
        text_area = control(state, STATUS)["rect"]
        white = [(x, y) for y in range(text_area[1], text_area[3]) for x in range(width)
                 if min(screen.at(left + x, top + y)) >= 240]
        case.assertTrue(white, status)
        xs = [x for x, _ in white]
        ys = [y for _, y in white]
        bar = control(state, PROGRESS)["rect"]
        row = (bar[1] + bar[3]) // 2
        lit = [x for x in range(width) if drawn_by_bar(screen.at(left + x, top + row))]
        measured = {"text": (min(xs), max(xs) + 1, min(ys), max(ys) + 1), "bar": (min(lit), max(lit) + 1)}
        for name, (start, end) in (("text", measured["text"][:2]), ("bar", measured["bar"])):
            case.assertLessEqual(abs((start + end) / 2.0 - middle), CENTRE_SLACK, (status, name, measured))
            case.assertGreaterEqual(start, frame, (status, name, measured))
            case.assertLessEqual(end, width - frame, (status, name, measured))
        for start, end in (measured["text"][2:], (bar[1], bar[3])):
            case.assertGreaterEqual(start, band[0], (status, measured, bar))
            case.assertLessEqual(end, band[1], (status, measured, bar))


def expected_region():
    return splash_host.bands([make_splash.row_runs(y) for y in range(make_splash.HEIGHT)])


class Screen:
    """A screenshot's pixels."""

    def __init__(self, display):
        path = os.path.join(tempfile.mkdtemp(prefix="zor-shot-"), "shot.png")
        display.screenshot(path)
        self.path = path
        self.width, self.height, self.data = display.pixels(path)

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.data[offset:offset + 3])

    def crop(self, left, top, right, bottom):
        return [self.at(x, y) for y in range(top, bottom) for x in range(left, right)]


class SplashTest(unittest.TestCase):
    depth = 24

    @classmethod
    def setUpClass(cls):
        cls.display = zor_rig.Display(cls.depth)
        cls.prefix = zor_rig.WinePrefix(cls.display)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.display.close()

    def host(self, lines):
        run = HostRun(self.prefix, lines)
        self.addCleanup(run.close)
        return run

    def close_enough(self, expected, seen):
        if self.depth == 24:
            return expected == seen
        # 16 bits: steps of 8 (Wine keeps 16-bit bitmaps as 5-5-5, so green too).
        limits = (8, 8, 8)
        return all(abs(a - b) <= limit for a, b, limit in zip(expected, seen, limits))

    def test_window_shape_and_picture(self):
        run = self.host(["create", "pause", "destroy"])
        run.pause()
        state = probe(self.prefix, "--hit", "150", "100", "--hit", "20", "240")[0]
        screen = Screen(self.display)
        run.finish()
        left, top, right, bottom = state["rect"]
        self.assertEqual((300, 280), (right - left, bottom - top))
        self.assertEqual(expected_region(), state["region"])
        self.assertFalse(control(state, PROGRESS)["visible"])
        self.assertEqual([HTCAPTION, HTCAPTION], [hit[2] for hit in state["hits"]])
        inside = set()
        for y in range(0, make_splash.HEIGHT, 7):
            for a, b in make_splash.row_runs(y):
                inside.update((x, y) for x in range(a, b, 5))
        status = control(state, STATUS)["rect"]
        wrong = []
        for x, y in sorted(inside):
            if status[0] <= x < status[2] and status[1] <= y < status[3]:
                continue
            seen = screen.at(left + x, top + y)
            if not self.close_enough(make_splash.pixel(x, y), seen):
                wrong.append((x, y, make_splash.pixel(x, y), seen))
        self.assertEqual([], wrong[:10])
        key_red = [(x, y) for x in range(left, right) for y in range(top, bottom)
                   if screen.at(x, y)[0] >= 248 and screen.at(x, y)[1] <= 4 and screen.at(x, y)[2] <= 8]
        self.assertEqual([], key_red[:10])

    def test_progress_rules(self):
        # (value sent, bar visible, position) in order; a fresh dialog between the runs.
        runs = [
            [(0, False, 0), (50, True, 50), (100, True, 100), (0, False, 0)],
            [(100, False, 100), (42.6, True, 42), (150, True, 100), (-3, True, 0), (float("nan"), True, 0),
             (0, False, 0)],
            [(150, True, 100), (0.4, True, 0), (99.99, True, 99)],
            [(-3, False, 0), (float("nan"), False, 0)],
        ]
        for steps in runs:
            lines = ["create"]
            for value, _, _ in steps:
                lines += ["progress %r" % value, "pump 100", "pause"]
            run = self.host(lines + ["destroy"])
            for value, visible, position in steps:
                run.pause()
                bar = control(probe(self.prefix)[0], PROGRESS)
                self.assertEqual((visible, position), (bar["visible"], bar["pos"]), value)
                run.resume()
            run.finish()

    def test_drawn_fill_follows_the_position(self):
        run = self.host(["create", "progress 50", "pump 300", "pause", "destroy"])
        run.pause()
        state = probe(self.prefix)[0]
        screen = Screen(self.display)
        run.finish()
        left, top = state["rect"][:2]
        bar = control(state, PROGRESS)
        x0, y0, x1, y1 = bar["rect"]
        middle = top + (y0 + y1) // 2
        row = [screen.at(left + x, middle) for x in range(x0 + 2, x1 - 2)]
        background = row[-1]
        filled = max(i for i, colour in enumerate(row) if colour != background) + 1
        percent = filled * 100.0 / len(row)
        chunk = (y1 - y0) * 100.0 / len(row)
        self.assertLessEqual(abs(percent - 50), chunk + 1, (percent, chunk))

    def test_elements_other_than_the_status_and_calls_without_a_dialog(self):
        run = self.host(["text 1 before", "progress 50", "create", "text 0 zero", "text 2 two", "pause",
                         "text 1 shown", "pause", "destroy", "text 1 after", "progress 30", "windows"])
        run.pause()
        state = probe(self.prefix)[0]
        self.assertEqual("", control(state, STATUS)["text"])
        self.assertEqual((False, 0), (control(state, PROGRESS)["visible"], control(state, PROGRESS)["pos"]))
        self.assertEqual(["", "", ""], [item["text"] for item in state["controls"]])
        run.resume()
        run.pause()
        self.assertEqual("shown", control(probe(self.prefix)[0], STATUS)["text"])
        results = run.finish()
        self.assertIn({"windows": 0}, results)
        self.assertEqual({"end": True}, results[-1])

    def test_shorter_status_text_leaves_nothing_of_the_longer(self):
        run = self.host(["create", "text 1 WWWWWWWW", "pump 300", "text 1 i", "pump 300", "pause", "destroy",
                         "create", "text 1 i", "pump 300", "pause", "destroy"])
        shots = []
        for _ in range(2):
            run.pause()
            state = probe(self.prefix)[0]
            left, top = state["rect"][:2]
            x0, y0, x1, y1 = control(state, STATUS)["rect"]
            shots.append((state["rect"], Screen(self.display).crop(left + x0, top + y0, left + x1, top + y1)))
            run.resume()
        run.finish()
        self.assertEqual(shots[0][0], shots[1][0])
        self.assertTrue(shots[0][1] == shots[1][1], "status area differs from a fresh dialog's")

    def test_second_create_leaves_one_window(self):
        results = self.host(["create", "pump 200", "create", "pump 200", "windows", "destroy", "windows",
                             "create", "destroy", "destroy", "windows"]).finish()
        self.assertEqual([{"create": True}, {"create": True}, {"windows": 1}, {"destroy": True}, {"windows": 0},
                          {"create": True}, {"destroy": True}, {"destroy": True}, {"windows": 0},
                          {"end": True}], results)

    def test_status_text_and_bar_sit_on_the_picture(self):
        check_layout(self, self.prefix, self.display, 1.0)

    def test_drag_moves_the_window_by_its_offset(self):
        run = self.host(["create", "pause", "destroy"])
        run.pause()
        before, after = probe(self.prefix, "--drag", "40", "30")
        run.finish()
        self.assertEqual([value + offset for value, offset in zip(before["rect"], (40, 30, 40, 30))],
                         after["dragged"])

    def test_close_posts_the_quit_and_the_window_stays(self):
        run = self.host(["create", "pause", "loop 20000", "windows", "pause", "destroy"])
        run.pause()
        run.resume()
        lines = probe(self.prefix, "--close")
        run.pause()
        results = run.finish()
        self.assertEqual({"closed": True, "visible": True}, lines[1])
        self.assertIn({"quit": True}, results)
        self.assertIn({"windows": 1}, results)


class SixteenBitSplashTest(SplashTest):
    depth = 16


class HighDpiSplashTest(unittest.TestCase):
    """120 DPI through LogPixels in the private prefix (Wine reports 32 bits on depth 24): the
    picture scaled by 1.25 with its key cut out exactly and no blend of the key at the arcs."""

    scale = 1.25

    @classmethod
    def setUpClass(cls):
        cls.display = zor_rig.Display(24)
        cls.prefix = zor_rig.WinePrefix(cls.display)
        cls.prefix.run(["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                        "120", "/f"])

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.display.close()

    def is_key(self, x, y):
        # Rows are sampled in the bitmap's bottom-up order.
        height = int(make_splash.HEIGHT * self.scale)
        source_row = make_splash.HEIGHT - 1 - int((height - 1 - y) / self.scale)
        return make_splash.is_key(int(x / self.scale), source_row)

    def test_scaled_window_region_and_arcs(self):
        run = HostRun(self.prefix, ["create", "pause", "destroy"])
        self.addCleanup(run.close)
        run.pause()
        state = probe(self.prefix)[0]
        screen = Screen(self.display)
        run.finish()
        left, top, right, bottom = state["rect"]
        width, height = right - left, bottom - top
        self.assertEqual((375, 350), (width, height))
        rows = []
        for y in range(height):
            runs, start = [], None
            for x in range(width + 1):
                opaque = x < width and not self.is_key(x, y)
                if opaque and start is None:
                    start = x
                elif not opaque and start is not None:
                    runs.append((start, x))
                    start = None
            rows.append(runs)
        self.assertEqual(splash_host.bands(rows), state["region"])
        status = control(state, STATUS)["rect"]
        blended = []
        for y in range(height):
            for x in range(width):
                if self.is_key(x, y) or status[1] <= y < status[3]:
                    continue
                near_cut = any(self.is_key(x + dx, y + dy) for dx in (-2, 0, 2) for dy in (-2, 0, 2)
                               if 0 <= x + dx < width and 0 <= y + dy < height)
                colour = screen.at(left + x, top + y)
                if near_cut and colour[0] != 0:
                    blended.append((x, y, colour))
        self.assertEqual([], blended[:10])

    def test_status_text_and_bar_sit_on_the_picture(self):
        check_layout(self, self.prefix, self.display, self.scale)


if __name__ == "__main__":
    unittest.main()
