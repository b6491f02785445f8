#!/usr/bin/python3
"""Draws a small picture of a case's last results: every body coloured by its
pressure coefficient Cp with its wake near it, and beside them the free
surface coloured by its elevation etaFS, seen from above, upstream and to
the left of the stream.

Usage: picture.py FOLDER OUT.png [WIDTH HEIGHT]

It reads the "_last_" files that a run leaves in FOLDER, Tecplot (".dat")
or ParaView (".vts") alike, and needs nothing but Python's standard
library. Colours: blue for low, white for the middle, red for high values,
each surface kind on its own symmetric scale from -m to m, m the 95th
percentile of |Cp| on the bodies (of |etaFS| on the free surface), so that a
suction peak does not wash out the rest; the wakes are pale yellow. The
scales are printed.
"""
import glob
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

NUMBER = re.compile(r"^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$")


def read_tecplot(path):
    """The last zone of an ordered block-packed Tecplot file: its extents,
    nodes and named cell values."""
    names, zone, values = [], None, []
    with open(path) as f:
        for line in f:
            t = line.strip()
            if t.startswith("VARIABLES"):
                names = [v.strip() for v in t.split("=", 1)[1].split(",")]
            elif t.startswith("ZONE"):
                zone, values = {}, []
            elif zone is not None and t and NUMBER.match(t.split()[0]):
                values += [float(v) for v in t.split()]
            elif zone is not None:
                for key, v in re.findall(r"\b([IJ])=\s*(\d+)", t):
                    zone[key] = int(v)
    if zone is None:
        return None
    ni, nj = zone["I"], zone.get("J", 1)
    n = ni * nj
    cells = (ni - 1) * (nj - 1)
    xyz = [values[0:n], values[n:2 * n], values[2 * n:3 * n]]
    fields, at = {}, 3 * n
    for name in names[3:]:
        fields[name] = values[at:at + cells]
        at += cells
    return ni - 1, nj - 1, [(xyz[0][k], xyz[1][k], xyz[2][k]) for k in range(n)], fields


def read_vts(path):
    root = ET.parse(path).getroot()
    extent = [int(v) for v in root.find("StructuredGrid").get("WholeExtent").split()]
    ni, nj = extent[1] - extent[0], extent[3] - extent[2]
    if ni <= 0 or nj <= 0:
        return None
    pts = [float(v) for v in root.find(".//Points/DataArray").text.split()]
    fields = {a.get("Name"): [float(v) for v in a.text.split()] for a in root.findall(".//CellData/DataArray")}
    return ni, nj, [tuple(pts[3 * k:3 * k + 3]) for k in range(len(pts) // 3)], fields


def read_surface(path):
    try:
        return read_vts(path) if path.endswith(".vts") else read_tecplot(path)
    except (ET.ParseError, ValueError, KeyError, IndexError, OSError):
        return None


def quads(surface, field):
    """The cells of a surface as (four corners, value)."""
    ni, nj, nodes, fields = surface
    vals = fields.get(field)
    out = []
    for j in range(nj):
        for i in range(ni):
            c = [nodes[j * (ni + 1) + i], nodes[j * (ni + 1) + i + 1], nodes[(j + 1) * (ni + 1) + i + 1],
                 nodes[(j + 1) * (ni + 1) + i]]
            out.append((c, vals[j * ni + i] if vals else None))
    return out


def colour(v, m):
    """Blue (-m) through white (0) to red (+m)."""
    if v is None or m == 0:
        return (200, 200, 200)
    t = max(-1.0, min(1.0, v / m))
    if t < 0:
        return (int(255 * (1 + t)), int(255 * (1 + t)), 255)
    return (255, int(255 * (1 - t)), int(255 * (1 - t)))


def shade(rgb, f):
    return tuple(int(c * f) for c in rgb)


def fill(img, w, h, poly, rgb):
    """Fills a convex or simple polygon given in pixel coordinates."""
    ys = [p[1] for p in poly]
    for y in range(max(0, int(math.ceil(min(ys)))), min(h - 1, int(max(ys))) + 1):
        xs = []
        for k in range(len(poly)):
            (x0, y0), (x1, y1) = poly[k], poly[(k + 1) % len(poly)]
            if (y0 <= y < y1) or (y1 <= y < y0):
                xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for a, b in zip(xs[0::2], xs[1::2]):
            row = y * w
            for x in range(max(0, int(math.ceil(a))), min(w - 1, int(b)) + 1):
                img[row + x] = rgb


def write_png(path, img, w, h):
    raw = b"".join(b"\x00" + bytes(c for px in img[y * w:(y + 1) * w] for c in px) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def last_files(folder, stem):
    files = sorted(glob.glob(os.path.join(folder, stem + "_last_Tarvik.vts")) +
                   glob.glob(os.path.join(folder, stem + "_last_Tarvik.dat")))
    return files


def draw(img, w, h, box, layers, scale):
    """Draws the layers, (quads, kind), into the box (x0, y0, width, height)
    of the image, scaled to fit: seen from above, from the left of the
    stream and downstream of it; the farthest panel first."""
    az, el = math.radians(-35.0), math.radians(35.0)
    ca, sa, ce, se = math.cos(az), math.sin(az), math.cos(el), math.sin(el)

    def view(p):
        u = ca * p[0] - sa * p[1]
        v = sa * p[0] + ca * p[1]
        return u, -se * v + ce * p[2], ce * v + se * p[2]  # screen x, screen y (up), depth

    light = (0.3, -0.4, 0.87)
    polys = []
    for qs, kind in layers:
        for corners, v in qs:
            pv = [view(c) for c in corners]
            a = [corners[2][k] - corners[0][k] for k in range(3)]
            b = [corners[3][k] - corners[1][k] for k in range(3)]
            n = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
            lit = 0.65 + 0.35 * abs(sum(n[k] * light[k] for k in range(3))) / (math.sqrt(sum(c * c for c in n)) or 1.0)
            rgb = (225, 215, 170) if kind == "wake" else colour(v, scale[kind])
            polys.append((sum(p[2] for p in pv) / 4, [(p[0], p[1]) for p in pv], shade(rgb, lit)))
    us = [p[0] for _, poly, _ in polys for p in poly]
    vs = [p[1] for _, poly, _ in polys for p in poly]
    bx, by, bw, bh = box
    k = 0.94 * min(bw / ((max(us) - min(us)) or 1.0), bh / ((max(vs) - min(vs)) or 1.0))
    u0, v0 = (max(us) + min(us)) / 2, (max(vs) + min(vs)) / 2
    for _, poly, rgb in sorted(polys, key=lambda t: t[0]):
        fill(img, w, h, [(bx + bw / 2 + k * (u - u0), by + bh / 2 - k * (v - v0)) for u, v in poly], rgb)


def near_bodies(wake, bodies):
    """The wake panels within 0.3 body sizes downstream of the bodies, so
    that a long wake neither shrinks them to a dot nor hides them."""
    pts = [c for qs, _ in bodies for corners, _ in qs for c in corners]
    lo = [min(p[k] for p in pts) for k in range(3)]
    hi = [max(p[k] for p in pts) for k in range(3)]
    reach = hi[0] + 0.3 * math.dist(lo, hi)
    return [(c, v) for c, v in wake if c[0][0] <= reach]


def main():
    folder, out = sys.argv[1], sys.argv[2]
    w, h = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (640, 280)
    bodies, surface = [], []
    for path in last_files(folder, "Cp_body_[0-9]*") + last_files(folder, "Cp_body_sym_[0-9]*"):
        s = read_surface(path)
        if s:
            bodies.append((quads(s, "Cp"), "Cp"))
    wakes = []
    for path in last_files(folder, "Wake_body_[0-9]*") + last_files(folder, "Wake_body_sym_[0-9]*"):
        s = read_surface(path)
        if s and bodies:
            wakes.append((near_bodies(quads(s, None), bodies), "wake"))
    for path in last_files(folder, "free_surface"):
        s = read_surface(path)
        if s:
            surface.append((quads(s, "etaFS"), "etaFS"))
    if not bodies and not surface:
        sys.exit("picture.py: no _last_ result file in %s" % folder)
    scale = {}
    for qs, kind in bodies + surface:
        vals = sorted(abs(v) for _, v in qs if v is not None)
        scale[kind] = max(scale.get(kind, 0.0), vals[int(0.95 * (len(vals) - 1))] if vals else 0.0)
    img = [(255, 255, 255)] * (w * h)
    # The bodies with their wakes; beside them the free surface, which would
    # hide a submerged body.
    groups = [g for g in (bodies + wakes, surface) if g]
    for n, g in enumerate(groups):
        draw(img, w, h, (n * w / len(groups), 0, w / len(groups), h), g, scale)
    write_png(out, img, w, h)
    for kind, m in sorted(scale.items()):
        print("%s: blue %.4g, white 0, red %.4g" % (kind, -m, m))


if __name__ == "__main__":
    main()
