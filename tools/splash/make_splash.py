"""Writes the launcher's splash picture: a 300 x 280 bottom-up 24-bit BMP. Pure red (the
library's transparent colour key) fills everything outside a rounded rectangle; inside, a
deterministic pattern in which no pixel equals the key and the pixels along the corner arcs
have red 0, so any blend with the key shows as red.

    python3 make_splash.py <output.bmp>

Tests import WIDTH, HEIGHT, KEY, pixel(x, y) and row_runs(y) (rows counted from the top)."""

import struct
import sys

WIDTH = 300
HEIGHT = 280
RADIUS = 28
KEY = (255, 0, 0)
# Band inside the outline whose pixels keep red 0.
EDGE_BAND = 6


def _corner_distance(x, y):
    """Distance of the pixel centre from the nearest corner circle's centre, or None when the
    pixel lies outside the four corner squares."""
    cx = x + 0.5
    cy = y + 0.5
    if cx < RADIUS:
        ox = RADIUS
    elif cx > WIDTH - RADIUS:
        ox = WIDTH - RADIUS
    else:
        return None
    if cy < RADIUS:
        oy = RADIUS
    elif cy > HEIGHT - RADIUS:
        oy = HEIGHT - RADIUS
    else:
        return None
    return ((cx - ox) ** 2 + (cy - oy) ** 2) ** 0.5


def is_key(x, y):
    distance = _corner_distance(x, y)
    return distance is not None and distance > RADIUS


def pixel(x, y):
    """(red, green, blue) of the pixel at column x, row y from the top."""
    if is_key(x, y):
        return KEY
    distance = _corner_distance(x, y)
    near_arc = distance is not None and distance > RADIUS - EDGE_BAND
    near_side = min(x, y, WIDTH - 1 - x, HEIGHT - 1 - y) < EDGE_BAND
    green = 40 + (y * 150) // HEIGHT
    blue = 90 + (x * 140) // WIDTH
    if near_arc or near_side:
        return (0, green, blue)
    # Diagonal stripes, and a darker band behind the status text and the bar.
    red = 30 + ((x + y) // 10 % 2) * 60
    if 215 <= y < 265:
        return (red // 2, green // 2, blue // 2)
    return (red, green, blue)


def row_runs(y):
    """The non-key runs of row y (from the top) as (start, end) column pairs, end exclusive."""
    runs = []
    start = None
    for x in range(WIDTH):
        if is_key(x, y):
            if start is not None:
                runs.append((start, x))
                start = None
        elif start is None:
            start = x
    if start is not None:
        runs.append((start, WIDTH))
    return runs


def bmp_bytes():
    stride = (WIDTH * 3 + 3) // 4 * 4
    rows = []
    for y in range(HEIGHT - 1, -1, -1):
        row = bytearray()
        for x in range(WIDTH):
            red, green, blue = pixel(x, y)
            row += bytes((blue, green, red))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + data


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[1], "wb") as out:
        out.write(bmp_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
