#!/usr/bin/env python3
"""Draws the runner's pictures: the tool bar bitmaps, the status bar stars and the program icon.

    python3 make_images.py                  writes the .bmp and .ico files beside this script
    python3 make_images.py --preview DIR    also writes each picture enlarged 8 times as a PNG

Every picture is described by shapes (polygons, circles, rings, thick lines, gears) in a
coordinate system of 0..1 across the picture, and drawn with 8 x 8 samples per pixel, so the edges
are smooth at 16 and 24 pixels. Bitmaps are 24-bit; their background is the colour of the corner
pixel, a light grey close to the face of tool bars, which an image list can use as the mask
colour. The icon carries an alpha channel and a mask.
"""

import math
import os
import struct
import sys
import zlib

SAMPLES = 8
BACKGROUND = (212, 208, 200)

# ---- shapes: each answers whether a point (in 0..1 picture units) lies inside ----


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y):
                xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                if x < xc:
                    c = not c
        return c
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r1, r2):
    return lambda x, y: r1 * r1 <= (x - cx) ** 2 + (y - cy) ** 2 <= r2 * r2


def rect(x1, y1, x2, y2, radius=0.0):
    def inside(x, y):
        if not (x1 <= x <= x2 and y1 <= y <= y2):
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x1 + radius), x2 - radius)
        cy = min(max(y, y1 + radius), y2 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def line(x1, y1, x2, y2, width):
    """A thick line with round ends."""
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy or 1e-9
    half = width / 2

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        px, py = x1 + t * dx, y1 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def gear(cx, cy, r_body, r_teeth, teeth, r_hole, tooth_share=0.5, turn=0.0):
    """A toothed wheel: a disc of radius r_body with `teeth` trapezoid teeth reaching r_teeth."""
    step = 2 * math.pi / teeth

    def inside(x, y):
        dx, dy = x - cx, y - cy
        r = math.hypot(dx, dy)
        if r > r_teeth or r < r_hole:
            return False
        if r <= r_body:
            return True
        a = (math.atan2(dy, dx) - turn) % step
        a = min(a, step - a)  # angular distance to the nearest tooth's centre line
        # The tooth narrows toward its tip.
        share = tooth_share * (1.0 - 0.35 * (r - r_body) / (r_teeth - r_body))
        return a <= step * share / 2
    return inside


def both(*shapes):
    return lambda x, y: all(s(x, y) for s in shapes)


def either(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def without(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def eroded(shape, t):
    """The shape shrunk by t: points whose neighbours at distance t, in eight directions, are inside."""
    d = t * 0.7071
    offsets = [(t, 0), (-t, 0), (0, t), (0, -t), (d, d), (d, -d), (-d, d), (-d, -d)]
    return lambda x, y: shape(x, y) and all(shape(x + ox, y + oy) for ox, oy in offsets)


def shifted(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


# ---- colours ----


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def vertical(top, bottom, y1=0.0, y2=1.0):
    """A colour running from `top` at y1 to `bottom` at y2."""
    return lambda x, y: mix(top, bottom, min(1.0, max(0.0, (y - y1) / (y2 - y1))))


def radial(centre, edge, cx, cy, r):
    return lambda x, y: mix(centre, edge, min(1.0, math.hypot(x - cx, y - cy) / r))


def solid(c):
    return lambda x, y: c


# ---- the canvas ----


class Canvas:
    def __init__(self, size, background=None):
        self.size = size
        # Premultiplied-free RGBA in floats; alpha 0 where nothing was drawn.
        bg = background
        self.px = [[(bg[0], bg[1], bg[2], 1.0) if bg else (0.0, 0.0, 0.0, 0.0) for _ in range(size)]
                   for _ in range(size)]

    def fill(self, shape, colour, opacity=1.0):
        if isinstance(colour, tuple):
            colour = solid(colour)
        n = self.size
        step = 1.0 / (n * SAMPLES)
        for j in range(n):
            for i in range(n):
                hits = 0
                for sj in range(SAMPLES):
                    y = (j * SAMPLES + sj + 0.5) * step
                    for si in range(SAMPLES):
                        x = (i * SAMPLES + si + 0.5) * step
                        if shape(x, y):
                            hits += 1
                if not hits:
                    continue
                cov = hits / (SAMPLES * SAMPLES) * opacity
                c = colour((i + 0.5) / n, (j + 0.5) / n)
                r, g, b, a = self.px[j][i]
                out_a = cov + a * (1 - cov)
                if out_a <= 0:
                    continue
                mixed = tuple((c[k] * cov + (r, g, b)[k] * a * (1 - cov)) / out_a for k in range(3))
                self.px[j][i] = (mixed[0], mixed[1], mixed[2], out_a)

    def outlined(self, shape, fill_colour, line_colour, width):
        """The shape in line_colour, then shrunk by width in fill_colour: a filled shape with a border."""
        self.fill(shape, line_colour)
        self.fill(eroded(shape, width), fill_colour)

    def rgb(self):
        """Rows of (r, g, b) bytes, the background showing through what is not opaque."""
        rows = []
        for row in self.px:
            out = []
            for r, g, b, a in row:
                c = mix(BACKGROUND, (r, g, b), a)
                out.append(tuple(int(round(max(0, min(255, v)))) for v in c))
            rows.append(out)
        return rows

    def rgba(self):
        return [[tuple(int(round(max(0, min(255, v)))) for v in (r, g, b)) + (int(round(a * 255)),)
                 for r, g, b, a in row] for row in self.px]


# ---- file formats ----


def bmp24(rows):
    h = len(rows)
    w = len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):  # bottom-up
        line_bytes = bytearray()
        for r, g, b in row:
            line_bytes += bytes((b, g, r))
        line_bytes += b"\0" * (stride - len(line_bytes))
        data += line_bytes
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    filehead = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(data), 0, 0, 14 + len(header))
    return filehead + header + data


def ico(images):
    """An icon file with one 32-bit image (alpha and AND mask) per canvas."""
    entries = []
    blobs = []
    for rows in images:
        n = len(rows)
        xor = bytearray()
        for row in reversed(rows):
            for r, g, b, a in row:
                xor += bytes((b, g, r, a))
        mask_stride = ((n + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(rows):
            bits = bytearray(mask_stride)
            for i, (_, _, _, a) in enumerate(row):
                if a < 128:
                    bits[i // 8] |= 0x80 >> (i % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        blobs.append(header + xor + mask)
        entries.append(n)
    offset = 6 + 16 * len(images)
    out = struct.pack("<HHH", 0, 1, len(images))
    for n, blob in zip(entries, blobs):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    return out


def png(rows, scale):
    """An enlarged RGB preview, each pixel a scale x scale square."""
    h = len(rows) * scale
    w = len(rows[0]) * scale
    raw = bytearray()
    for row in rows:
        line_bytes = bytearray(b"\0")
        for px in row:
            line_bytes += bytes(px[:3]) * scale
        for _ in range(scale):
            raw += line_bytes

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# ---- the pictures ----

DARK = (60, 60, 70)
STEEL_LIGHT = (205, 214, 228)
STEEL_DARK = (92, 108, 136)


def draw_gear(c, cx, cy, scale, teeth=8):
    """The runner's gear: blue steel, lit from the top left."""
    body = gear(cx, cy, 0.30 * scale, 0.42 * scale, teeth, 0.11 * scale, 0.5, math.pi / teeth)
    c.fill(body, (48, 60, 88))
    c.fill(eroded(body, 0.035 * scale), radial((226, 233, 244), STEEL_DARK, cx - 0.12 * scale, cy - 0.14 * scale,
                                             0.55 * scale))
    c.fill(ring(cx, cy, 0.11 * scale, 0.15 * scale), (48, 60, 88))


def badge_check(c):
    mark = either(line(0.50, 0.76, 0.64, 0.90, 0.16), line(0.64, 0.90, 0.92, 0.56, 0.16))
    c.fill(mark, (255, 255, 255))
    c.fill(either(line(0.50, 0.76, 0.64, 0.90, 0.10), line(0.64, 0.90, 0.92, 0.56, 0.10)), (30, 150, 40))


def badge_play(c):
    tri = polygon([(0.50, 0.50), (0.98, 0.75), (0.50, 1.0)])
    c.fill(tri, (255, 255, 255))
    c.fill(eroded(tri, 0.05), vertical((110, 210, 90), (20, 130, 30), 0.5, 1.0))


def badge_view(c):
    c.fill(line(0.80, 0.80, 0.97, 0.97, 0.16), (255, 255, 255))
    c.fill(line(0.80, 0.80, 0.96, 0.96, 0.10), (120, 80, 40))
    c.fill(circle(0.68, 0.68, 0.23), (255, 255, 255))
    c.fill(ring(0.68, 0.68, 0.13, 0.20), (40, 40, 50))
    c.fill(circle(0.68, 0.68, 0.13), radial((235, 245, 255), (150, 190, 230), 0.64, 0.64, 0.15))


def picture_folder_document(n):
    c = Canvas(n)
    back = polygon([(0.06, 0.22), (0.36, 0.22), (0.44, 0.30), (0.94, 0.30), (0.94, 0.88), (0.06, 0.88)])
    c.outlined(back, vertical((250, 214, 110), (214, 160, 40)), (140, 100, 20), 0.05)
    page = rect(0.26, 0.08, 0.80, 0.70)
    c.outlined(page, (255, 255, 255), (110, 110, 120), 0.045)
    for y in (0.22, 0.33, 0.44):
        c.fill(rect(0.34, y, 0.72, y + 0.05), (120, 140, 190))
    front = polygon([(0.04, 0.44), (0.90, 0.44), (0.98, 0.90), (0.12, 0.90)])
    c.outlined(front, vertical((255, 226, 130), (230, 176, 50)), (140, 100, 20), 0.05)
    return c


def picture_disk_blue(n):
    c = Canvas(n)
    body = polygon([(0.08, 0.08), (0.80, 0.08), (0.92, 0.20), (0.92, 0.92), (0.08, 0.92)])
    c.outlined(body, vertical((90, 140, 220), (30, 70, 160)), (20, 40, 100), 0.05)
    c.outlined(rect(0.22, 0.12, 0.74, 0.40), (235, 238, 245), (20, 40, 100), 0.035)
    c.fill(rect(0.56, 0.16, 0.68, 0.36), (40, 60, 110))
    c.outlined(rect(0.20, 0.54, 0.80, 0.90, 0.03), (250, 250, 250), (20, 40, 100), 0.035)
    for y in (0.64, 0.75):
        c.fill(rect(0.28, y, 0.72, y + 0.04), (170, 180, 200))
    return c


def picture_tools(n):
    c = Canvas(n)
    # A screwdriver from bottom left to top right, a wrench across it.
    c.fill(line(0.30, 0.70, 0.84, 0.16, 0.12), (70, 70, 80))
    c.fill(line(0.32, 0.68, 0.83, 0.17, 0.06), (200, 205, 215))
    handle = line(0.10, 0.90, 0.34, 0.66, 0.24)
    c.outlined(handle, vertical((240, 90, 70), (170, 30, 20)), (100, 20, 10), 0.045)
    shaft = line(0.20, 0.20, 0.80, 0.80, 0.15)
    head = circle(0.20, 0.20, 0.19)
    jaw = either(polygon([(0.02, 0.16), (0.16, 0.02), (0.22, 0.08), (0.08, 0.22)]), circle(0.12, 0.12, 0.08))
    wrench = without(either(shaft, head, circle(0.80, 0.80, 0.11)), jaw)
    c.outlined(wrench, radial((240, 242, 248), (120, 130, 150), 0.3, 0.3, 0.8), (50, 55, 70), 0.045)
    c.fill(circle(0.80, 0.80, 0.045), (70, 75, 90))
    return c


def picture_gear_ok(n):
    c = Canvas(n)
    draw_gear(c, 0.40, 0.40, 0.95)
    badge_check(c)
    return c


def picture_gear_run(n):
    c = Canvas(n)
    draw_gear(c, 0.40, 0.40, 0.95)
    badge_play(c)
    return c


def picture_gear_view(n):
    c = Canvas(n)
    draw_gear(c, 0.38, 0.38, 0.90)
    badge_view(c)
    return c


def picture_door(n):
    c = Canvas(n)
    frame = rect(0.18, 0.04, 0.78, 0.96)
    c.outlined(frame, (60, 45, 35), (40, 30, 20), 0.04)
    c.fill(rect(0.24, 0.10, 0.72, 0.96), (250, 250, 235))  # the light through the opening
    door = polygon([(0.24, 0.10), (0.56, 0.18), (0.56, 0.98), (0.24, 0.96)])
    c.outlined(door, vertical((200, 130, 70), (140, 80, 35)), (80, 45, 15), 0.045)
    c.fill(circle(0.49, 0.56, 0.04), (250, 210, 80))
    arrow = polygon([(0.60, 0.44), (0.78, 0.44), (0.78, 0.32), (0.98, 0.54), (0.78, 0.76), (0.78, 0.64), (0.60, 0.64)])
    c.outlined(arrow, vertical((120, 220, 100), (30, 150, 40)), (20, 90, 20), 0.04)
    return c


def star(cx, cy, r_out, r_in):
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        r = r_out if k % 2 == 0 else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


def picture_star(n, light, dark, edge):
    c = Canvas(n)
    s = star(0.5, 0.54, 0.48, 0.20)
    c.outlined(s, radial(light, dark, 0.42, 0.40, 0.5), edge, 0.07)
    return c


def picture_icon(n):
    c = Canvas(n, background=None)
    draw_gear(c, 0.5, 0.5, 1.15, teeth=9)
    return c


BITMAPS = [
    ("folder_document", 24, picture_folder_document),
    ("disk_blue", 24, picture_disk_blue),
    ("Herramientas", 24, picture_tools),
    ("gear_ok", 24, picture_gear_ok),
    ("gear_run", 24, picture_gear_run),
    ("gear_view", 24, picture_gear_view),
    ("door2", 24, picture_door),
    ("star_grey", 16, lambda n: picture_star(n, (235, 235, 235), (140, 140, 140), (90, 90, 90))),
    ("star_red", 16, lambda n: picture_star(n, (255, 150, 140), (205, 20, 20), (120, 10, 10))),
]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    preview = None
    if len(argv) >= 2 and argv[0] == "--preview":
        preview = argv[1]
        os.makedirs(preview, exist_ok=True)
    for name, size, draw in BITMAPS:
        rows = draw(size).rgb()
        with open(os.path.join(here, name + ".bmp"), "wb") as f:
            f.write(bmp24(rows))
        if preview:
            with open(os.path.join(preview, name + ".png"), "wb") as f:
                f.write(png(rows, 8))
    icons = [picture_icon(16).rgba(), picture_icon(32).rgba()]
    with open(os.path.join(here, "gear.ico"), "wb") as f:
        f.write(ico(icons))
    if preview:
        for rows in icons:
            flat = [[tuple(int(round(v)) for v in mix(BACKGROUND, px[:3], px[3] / 255)) for px in row] for row in rows]
            with open(os.path.join(preview, "gear%d.png" % len(rows)), "wb") as f:
                f.write(png(flat, 8))


if __name__ == "__main__":
    main(sys.argv[1:])
