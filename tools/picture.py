#!/usr/bin/python3
"""Draws a case's last results and the plot to read first, from the files a
run leaves in its folder (Tecplot ".dat" or ParaView ".vts" alike):

- picture.png: every body coloured by its pressure coefficient Cp, with the
  start of its wake, in metres; beside it, under a free surface, the
  elevation etaFS of the surface seen from above, with the edges of its
  damping layers. Each field has its colour bar.
- plot.png, by the kind of case:
  - a wave cut at mid-span ("Save 2D ?" 1 under a free surface): etaFS
    along the midspan row, against the 2-D linear theory of the section
    when the folder holds "wave_2d.dat" (columns x, the elevation per unit
    lift coefficient, the elevation of the thickness; scaled to the lift
    coefficient of the run's midspan strip);
  - a body that does not lift under a free surface: the wave resistance
    against time, as Cw = Fx / (0.5 rho U^2 pi a^2) beside Havelock's for a
    sphere of radius a;
  - a lifting body with an image (half a wing on its plane of symmetry):
    the span loading of the half and of its image, and of the whole wing
    meshed whole when --whole names its run;
  - another lifting body: the lift coefficient against time beside
    the lifting-surface lift of its aspect ratio (or the target of dynamic
    positioning), and the
    drag with its viscous part under boundary-layer coupling;
  - any other body: Cp against the angle from the stream, beside the exact
    1 - 9/4 sin^2 theta of a sphere.

Usage: picture.py FOLDER [OUTDIR] [--whole FOLDER]   (OUTDIR: FOLDER)

Reads the flow file "flow.dat" of FOLDER for the stream, the density, the
grid and the incidence. Needs numpy and matplotlib (Debian's
python3-matplotlib); nothing of the solver depends on it.
"""
import argparse
import io
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

try:
    import numpy as np
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib import colors
    from mpl_toolkits.mplot3d.art3d import Poly3DCollection
except ImportError as e:
    sys.exit("picture.py: %s; install python3-matplotlib (make deps does)" % e)

G = 9.81
NUMBER = re.compile(r"^\s*[-+]?(\d+\.?\d*|\.\d+)([eEdD][-+]?\d+)?")


# ---------------------------------------------------------------- readers

def read_tecplot(path):
    """The zones of a block-packed Tecplot file, each a dict: I, J, the nodes
    (J, I, 3) and the other variables by name (per cell, (J-1, I-1), or per
    node, (J, I), as the file's VARLOCATION says)."""
    with open(path) as f:
        text = f.read().split("\n")
    names, zones, k = [], [], 0
    while k < len(text):
        t = text[k].strip()
        if t.startswith("VARIABLES"):
            names = [v.strip() for v in t.split("=", 1)[1].split(",")]
        if not t.startswith("ZONE"):
            k += 1
            continue
        head, k = [t], k + 1
        while k < len(text) and not NUMBER.match(text[k]):
            head.append(text[k])
            k += 1
        head = " ".join(head)
        ni = int(re.search(r"\bI=\s*(\d+)", head).group(1))
        m = re.search(r"\bJ=\s*(\d+)", head)
        nj = int(m.group(1)) if m else 1
        cellvars = set()
        loc = re.search(r"\[(\d+)-(\d+)\]=CELLCENTERED", head)
        if loc:
            cellvars = set(range(int(loc.group(1)) - 1, int(loc.group(2))))
        n, c = ni * nj, max(ni - 1, 1) * max(nj - 1, 1)
        need = sum(c if v in cellvars else n for v in range(len(names)))
        vals = []
        while len(vals) < need and k < len(text):
            if text[k].strip().startswith("ZONE"):
                break
            vals += text[k].split()
            k += 1
        if len(vals) < need:
            break
        v = np.array(vals[:need], dtype=float)
        z, at = {"I": ni, "J": nj}, 0
        for i, name in enumerate(names):
            size = c if i in cellvars else n
            shape = (max(nj - 1, 1), max(ni - 1, 1)) if i in cellvars else (nj, ni)
            z[name] = v[at:at + size].reshape(shape)
            at += size
        z["nodes"] = np.stack([z["X"], z["Y"], z["Z"]], axis=-1)
        zones.append(z)
    return zones


def read_vts(path):
    root = ET.parse(path).getroot()
    ext = [int(v) for v in root.find("StructuredGrid").get("WholeExtent").split()]
    ni, nj = ext[1] - ext[0] + 1, ext[3] - ext[2] + 1
    if ni < 2 or nj < 2:
        return []
    pts = np.array(root.find(".//Points/DataArray").text.split(), dtype=float).reshape(nj, ni, 3)
    z = {"I": ni, "J": nj, "nodes": pts}
    for a in root.findall(".//CellData/DataArray"):
        z[a.get("Name")] = np.array(a.text.split(), dtype=float).reshape(nj - 1, ni - 1)
    return [z]


def last_surface(folder, stem):
    """The last zone of FOLDER/STEM_last_Tarvik.vts or .dat, or None."""
    for ext, reader in ((".vts", read_vts), (".dat", read_tecplot)):
        path = os.path.join(folder, stem + "_last_Tarvik" + ext)
        if os.path.exists(path) and os.path.getsize(path) > 0:
            try:
                zones = reader(path)
            except (ET.ParseError, ValueError, AttributeError, OSError):
                zones = []
            if zones and zones[-1]["I"] > 1 and zones[-1]["J"] > 1:
                return zones[-1]
    return None


def read_history(path):
    """The columns of a history file by name; free-format records that
    continue on a second line are regrouped by the header's count."""
    names, nums = [], []
    with open(path) as f:
        for line in f:
            if "VARIABLES" in line:
                names = [v.strip() for v in line.split("=", 1)[1].split(",")]
            else:
                nums += [float(v.replace("D", "E")) for v in line.split()]
    rows = len(nums) // len(names)
    a = np.array(nums[:rows * len(names)]).reshape(rows, len(names))
    return {n: a[:, i] for i, n in enumerate(names)}


def read_flow(path):
    """The values of every entry of a flow file: key (blanks trimmed) ->
    the words of its value line."""
    out = {}
    if not os.path.exists(path):
        return out
    with open(path, errors="replace") as f:
        lines = f.read().split("\n")
    for k in range(len(lines) - 2):
        m = re.match(r"^\+\+(.*)\+\+\s*$", lines[k])
        if m and set(lines[k + 1].strip()) == {"+"} and set(lines[k - 1].strip()) == {"+"}:
            out[m.group(1).strip()] = lines[k + 2].replace(",", " ").split()
    return out


def value(flow, key, default, n=1):
    try:
        v = [float(w.replace("d", "e").replace("D", "e")) for w in flow[key][:n]]
        return v if n > 1 else v[0]
    except (KeyError, ValueError, IndexError):
        return default


# ---------------------------------------------------------------- geometry

def quads(z):
    """The cells of a surface as an array (cells, 4 corners, 3)."""
    p = z["nodes"]
    q = np.stack([p[:-1, :-1], p[:-1, 1:], p[1:, 1:], p[1:, :-1]], axis=2)
    return q.reshape(-1, 4, 3)


def area_vectors(z):
    """Area times unit normal of each cell (J-1, I-1, 3), from its diagonals."""
    p = z["nodes"]
    return 0.5 * np.cross(p[1:, 1:] - p[:-1, :-1], p[1:, :-1] - p[:-1, 1:])


def strips(z):
    """Per strip (index J of a body file): its width and the mean position
    of its two trailing-edge nodes, and per section its chord (the largest
    distance of a node of the section from its trailing-edge node)."""
    p = z["nodes"]
    te = p[:, 0]
    chord = np.linalg.norm(p - te[:, None, :], axis=2).max(axis=1)
    width = np.linalg.norm(te[1:] - te[:-1], axis=1)
    return width, 0.5 * (te[1:] + te[:-1]), chord


def planform_area(z):
    width, _, chord = strips(z)
    return float(np.sum(width * 0.5 * (chord[1:] + chord[:-1])))


def stream(flow):
    u = np.array(value(flow, "Free stream velocities", [1.0, 0.0, 0.0], 3))
    return u, float(np.linalg.norm(u)) or 1.0


def lifting_surface_slope(aspect):
    """dCL/dalpha per radian of a wing by lifting-surface theory, as the band
    (low, high, what): for a rectangular plan of aspect ratio 4 to 6, E.O.
    Tuck's flat-plate fit (3.624, 3.957, 4.216 at 4, 5, 6, linear between)
    plus 6 to 9 % for a 12 % section; otherwise Helmbold's formula
    2 pi A / (2 + sqrt(A^2 + 4)) for a thin wing, a line."""
    if 4.0 <= aspect <= 6.0:
        flat = float(np.interp(aspect, [4.0, 5.0, 6.0], [3.624, 3.957, 4.216]))
        return 1.06 * flat, 1.09 * flat, "lifting surface (Tuck's flat plate + 6-9 % for a 12 % section)"
    a = 2 * math.pi * aspect / (2 + math.sqrt(aspect * aspect + 4))
    return a, a, "lifting surface (Helmbold's formula)"


def havelock_cw(froude, depth):
    """Havelock's wave resistance R / (0.5 rho U^2 pi a^2) of a sphere (its
    doublet) at U / sqrt(g a) = froude, centre depth / a = depth."""
    ka = 1 / froude ** 2
    t = (np.arange(20000) + 0.5) * (0.5 * math.pi / 20000)
    sec = 1 / np.cos(t)
    return 8 * ka ** 4 * np.sum(sec ** 5 * np.exp(-2 * ka * depth * sec ** 2)) * (0.5 * math.pi / 20000)


# ---------------------------------------------------------------- picture

def hull(p):
    """Convex hull of points (n, 2), closed, by the monotone chain."""
    p = sorted(set(map(tuple, np.round(p, 9))))

    def half(points):
        h = []
        for q in points:
            while len(h) > 1 and (h[-1][0] - h[-2][0]) * (q[1] - h[-2][1]) - (h[-1][1] - h[-2][1]) * (q[0] - h[-2][0]) <= 0:
                h.pop()
            h.append(q)
        return h[:-1]

    h = half(p) + half(p[::-1])
    return np.array(h + h[:1])


def symmetric_norm(v):
    lo, hi = float(np.nanmin(v)), float(np.nanmax(v))
    if lo < 0 < hi:
        return colors.TwoSlopeNorm(0.0, lo, hi)
    return colors.Normalize(lo, hi if hi > lo else lo + 1)


def draw_bodies(ax, bodies, wakes):
    cps = np.concatenate([b["Cp"].ravel() for b in bodies])
    norm, cmap = symmetric_norm(cps), plt.get_cmap("RdBu_r")
    pts = []
    for b in bodies:
        pc = Poly3DCollection(quads(b), facecolors=cmap(norm(b["Cp"].ravel())), edgecolors="none")
        ax.add_collection3d(pc)
        pts.append(b["nodes"].reshape(-1, 3))
    lo = np.min(np.concatenate(pts), axis=0)
    hi = np.max(np.concatenate(pts), axis=0)
    reach = hi[0] + 0.5 * np.linalg.norm(hi - lo)
    for w in wakes:
        q = quads(w)
        q = q[q[:, :, 0].max(axis=1) <= reach]
        if len(q):
            ax.add_collection3d(Poly3DCollection(q, facecolors=(0.85, 0.8, 0.55, 0.5), edgecolors="none"))
            pts.append(q.reshape(-1, 3))
    allp = np.concatenate(pts)
    lo, hi = allp.min(axis=0), allp.max(axis=0)
    mid, half = 0.5 * (lo + hi), 0.5 * max(hi - lo)
    ax.set_xlim(mid[0] - half, mid[0] + half)
    ax.set_ylim(mid[1] - half, mid[1] + half)
    ax.set_zlim(mid[2] - half, mid[2] + half)
    ax.set_aspect("equal")
    ax.set_box_aspect(ax._box_aspect, zoom=0.85)  # room for the axis labels
    ax.set_proj_type("ortho")
    ax.view_init(elev=28, azim=-125)
    ax.set_xlabel("x (m)")
    ax.set_ylabel("y (m)")
    ax.set_zlabel("z (m)", labelpad=4)
    ax.zaxis.set_rotate_label(False)
    ax.tick_params(labelsize=7)
    sm = plt.cm.ScalarMappable(norm=norm, cmap=cmap)
    plt.colorbar(sm, ax=ax, shrink=0.7, pad=0.12, label="Cp (-)")


def draw_surface(ax, fsz, bodies, flow):
    eta = fsz["etaFS"]
    m = float(np.nanmax(np.abs(eta))) or 1.0
    X, Y = fsz["nodes"][:, :, 0], fsz["nodes"][:, :, 1]
    pm = ax.pcolormesh(X, Y, eta, cmap="RdBu_r", vmin=-m, vmax=m, shading="flat")
    for b in bodies:
        h = hull(b["nodes"].reshape(-1, 3)[:, :2])
        ax.fill(h[:, 0], h[:, 1], facecolor="none", edgecolor="0.2", lw=0.8)
    b = value(flow, "Free Surface: boundaries", None, 4)
    if b is not None and value(flow, "Free Surface: damping layers ?", 0) == 1:
        ax.plot([b[0], b[1], b[1], b[0], b[0]], [b[2], b[2], b[3], b[3], b[2]], "k--", lw=0.7,
                label="inner edges of the damping layers")
        ax.legend(loc="upper left", fontsize=7, framealpha=0.8)
    ax.set_aspect("equal")
    ax.set_xlabel("x (m)")
    ax.set_ylabel("y (m)")
    ax.tick_params(labelsize=7)
    plt.colorbar(pm, ax=ax, shrink=0.8, label="elevation etaFS (m)")


def picture(folder, out, flow):
    bodies, wakes = [], []
    for k in range(1, 100):
        found = False
        for stem in ("Cp_body_%04d" % k, "Cp_body_sym_%04d" % k):
            z = last_surface(folder, stem)
            if z is not None and "Cp" in z:
                bodies.append(z)
                found = True
                w = last_surface(folder, stem.replace("Cp_", "Wake_"))
                if w is not None:
                    wakes.append(w)
        if not found:
            break
    fsz = last_surface(folder, "free_surface")
    if not bodies and fsz is None:
        sys.exit("picture.py: no _last_ result file in %s" % folder)
    fig = plt.figure(figsize=(10.5 if fsz is not None else 6.5, 4.2))
    if bodies:
        ax = fig.add_subplot(1, 2 if fsz is not None else 1, 1, projection="3d")
        draw_bodies(ax, bodies, wakes)
        ax.set_title("pressure on the bodies, last step", fontsize=9)
    if fsz is not None and "etaFS" in fsz:
        ax = fig.add_subplot(1, 2, 2) if bodies else fig.add_subplot(1, 1, 1)
        draw_surface(ax, fsz, bodies, flow)
        ax.set_title("free surface seen from above, last step", fontsize=9)
    fig.subplots_adjust(left=0.08, right=0.95, bottom=0.08, top=0.92, wspace=0.3)
    save(fig, out, tight=False)


# ---------------------------------------------------------------- plots

def plot_wave_cut(ax, folder, flow, theory):
    cut = read_tecplot(os.path.join(folder, "free_surface_last_Tarvik_2D.dat"))[-1]
    x, eta = cut["X"].ravel(), cut["etaFS"].ravel()
    ax.plot(x, eta, ".-", lw=1, ms=3, label="run, mid-span row")
    u, U = stream(flow)
    body = last_surface(folder, "Cp_body_0001")
    f2 = os.path.join(folder, "forces_body_0001_Tarvik_2D.dat")
    if theory and body is not None and os.path.exists(f2):
        th = np.loadtxt(theory, comments="#")
        S = planform_area(body)
        cl = read_history(f2)["Fz"][-1] / (0.5 * value(flow, "Fluid density", 1000.0) * U * U * S)
        ax.plot(th[:, 0], cl * th[:, 1] + th[:, 2], "k--", lw=1,
                label="2-D linear theory of the section at the strip's CL = %.3f" % cl)
        ax.set_xlim(x.min(), x.max())
    b = value(flow, "Free Surface: boundaries", None, 4)
    if b is not None and value(flow, "Free Surface: damping layers ?", 0) == 1:
        ax.axvline(b[1], color="0.5", lw=0.8, ls=":", label="downstream damping layer from here")
    ax.set_xlabel("x (m)")
    ax.set_ylabel("elevation etaFS (m)")
    ax.set_title("wave cut at mid-span, last step (wavelength 2 pi U^2 / g = %.2f m)" % (2 * math.pi * U * U / G),
                 fontsize=9)
    ax.legend(fontsize=7)


def plot_wave_resistance(ax, folder, flow):
    f = read_history(os.path.join(folder, "forces_body_0001_Tarvik.dat"))
    body = last_surface(folder, "Cp_body_0001")
    u, U = stream(flow)
    rho = value(flow, "Fluid density", 1000.0)
    t, fx = f["t"], f["Fx"]
    p = body["nodes"].reshape(-1, 3)
    ext = np.ptp(p, axis=0)
    lam = 2 * math.pi * U * U / G
    if ext.max() - ext.min() < 0.05 * ext.max():  # a sphere
        a = ext.mean() / 2
        q = 0.5 * rho * U * U * math.pi * a * a
        ax.plot(t, fx / q, lw=1, label="run: Cw = Fx / (0.5 rho U^2 pi a^2), a = %.3g m" % a)
        depth = (value(flow, "Free Surface: initial position", 0.0) - 0.5 * (p[:, 2].max() + p[:, 2].min())) / a
        cw = havelock_cw(U / math.sqrt(G * a), depth)
        ax.axhline(cw, color="k", ls="--", lw=1, label="Havelock's sphere, Cw = %.4f" % cw)
        ax.set_ylabel("wave resistance coefficient Cw (-)")
        y = fx / q
    else:
        ax.plot(t, fx, lw=1, label="run: Fx")
        ax.set_ylabel("wave resistance Fx (N)")
        y = fx
    span = 4 * lam / U  # one period of the start-up oscillation
    if t[-1] > 1.2 * span:
        sel = t >= t[-1] - span
        ax.plot(t[sel], np.full(sel.sum(), y[sel].mean()), "r:", lw=1.5,
                label="mean over the last 4 wavelengths of run: %.4g" % y[sel].mean())
    ax.set_ylim(min(0.0, float(y[2:].min())), 1.4 * max(float(y[2:].max()), 1e-12))
    ax.set_xlabel("t (s)")
    sec = ax.secondary_xaxis("top", functions=(lambda v: v * U / lam, lambda v: v * lam / U))
    sec.set_xlabel("U t / wavelength", fontsize=8)
    ax.legend(fontsize=7)


def lift_axis(forces):
    """The lift's axis, y or z: the larger of the last FyPres and FzPres."""
    return "y" if abs(forces["FyPres"][-1]) > abs(forces["FzPres"][-1]) else "z"


def span_loading(z, forces, q):
    """Per strip of the body surface z: its position along the span (the
    mean of its trailing-edge nodes on the span's axis) and its lift per
    unit span, the dynamic pressure's force along the lift's axis over the
    strip's width, oriented as the lift of the force history; the axis of
    the span; the total lift."""
    axis = lift_axis(forces)
    width, te, _ = strips(z)
    f = -(z["Cp"][:, :, None] * q * area_vectors(z)).sum(axis=1)[:, "xyz".index(axis)]
    if f.sum() * forces["F%sPres" % axis][-1] < 0:  # panels numbered the other way round
        f = -f
    span = int(np.argmax(np.ptp(z["nodes"][:, 0], axis=0)))
    return te[:, span], f / width, "xyz"[span], f.sum()


def plot_span_loading(ax, folder, flow, whole):
    u, U = stream(flow)
    q = 0.5 * value(flow, "Fluid density", 1000.0) * U * U
    f = read_history(os.path.join(folder, "forces_body_0001_Tarvik.dat"))
    half = last_surface(folder, "Cp_body_0001")
    runs = [(half, f, "half wing", "o-"), (last_surface(folder, "Cp_body_sym_0001"), f, "its image", "s-")]
    if whole:
        runs.append((last_surface(whole, "Cp_body_0001"),
                     read_history(os.path.join(whole, "forces_body_0001_Tarvik.dat")), "whole wing meshed whole", "k+--"))
    for z, forces, label, style in runs:
        if z is not None:
            pos, load, axis, total = span_loading(z, forces, q)
            ax.plot(pos, load, style, ms=4, lw=1, label="%s: lift %.4g N" % (label, total))
    _, _, axis, total = span_loading(half, f, q)
    ax.set_xlabel("position along the span, %s (m)" % axis)
    ax.set_ylabel("lift per unit span (N/m)")
    ax.set_title("span loading, last step (CL of the whole wing = %.3f)" % (total / (q * planform_area(half))),
                 fontsize=9)
    ax.legend(fontsize=7)


def plot_lift(axs, folder, flow):
    f = read_history(os.path.join(folder, "forces_body_0001_Tarvik.dat"))
    u, U = stream(flow)
    q = 0.5 * value(flow, "Fluid density", 1000.0) * U * U
    body = last_surface(folder, "Cp_body_0001")
    S = planform_area(body)
    axis = lift_axis(f)
    lift = f["F%sPres" % axis]
    ax = axs[0]
    ax.plot(f["t"], lift / (q * S), lw=1, label="run: CL = F%sPres / (0.5 rho U^2 S), S = %.3g m2" % (axis, S))
    b = float(np.ptp(body["nodes"][:, 0], axis=0).max())  # the span: the trailing edge's extent
    if value(flow, "Dynamic positioning ?", 0) == 1:
        target = value(flow, "Dynamic positioning: target forces", None, 2)
        if target is not None:
            ct = target[1 if axis == "z" else 0] / (q * S)
            ax.axhline(ct, color="k", ls="--", lw=1, label="target of the positioning, CL = %.3f" % ct)
    else:
        rot = value(flow, "Body 1: Mesh: Rotations", [0.0, 0.0, 0.0], 3)
        alpha = rot[1] if axis == "z" else -rot[2]
        if alpha:
            low, high, what = lifting_surface_slope(b * b / S)
            lo, hi = low * math.radians(alpha), high * math.radians(alpha)
            text = "%s, aspect ratio %.3g, %.3g deg: CL = " % (what, b * b / S, alpha)
            if hi > lo:
                ax.axhspan(lo, hi, color="0.8", label=text + "%.3f to %.3f" % (lo, hi))
            else:
                ax.axhline(lo, color="k", ls="--", lw=1, label=text + "%.3f" % lo)
    if value(flow, "Velocity ramp", 0) != 0:
        ax.axvline(value(flow, "Velocity ramp: duration", 0.0), color="0.5", ls=":", lw=1,
                   label="end of the velocity ramp (U the stream at its end)")
    ax.set_xlabel("t (s)")
    ax.set_ylabel("lift coefficient CL (-)")
    later = lift[2:] / (q * S)  # steps 1 and 2 hold the impulsive start
    ax.set_ylim(min(0.0, float(later.min())), 1.25 * float(later.max()))
    ax.legend(fontsize=7, loc="lower right")
    ax.set_title("lift against time", fontsize=9)
    if "FxVisc" in f and len(axs) > 1:
        ax = axs[1]
        ax.plot(f["t"], f["Fx"], lw=1, label="Fx, total")
        ax.plot(f["t"], f["FxPres"], lw=1, label="FxPres, pressure")
        ax.plot(f["t"], f["FxVisc"], lw=1, label="FxVisc, skin friction")
        later = np.concatenate([f[k][2:] for k in ("Fx", "FxPres", "FxVisc")])
        ax.set_ylim(min(0.0, float(later.min())), 1.3 * float(later.max()))
        ax.set_xlabel("t (s)")
        ax.set_ylabel("drag (N)")
        ax.legend(fontsize=7)
        ax.set_title("drag against time", fontsize=9)


def plot_cp(ax, folder, flow):
    u, U = stream(flow)
    ud = u / U
    for stem, label, mark in (("Cp_body_0001", "body", "o"), ("Cp_body_sym_0001", "image", "x")):
        z = last_surface(folder, stem)
        if z is None:
            continue
        c = quads(z).mean(axis=1)
        r = c - z["nodes"].reshape(-1, 3).mean(axis=0)
        th = np.degrees(np.arccos(np.clip(r @ ud / np.linalg.norm(r, axis=1), -1, 1)))
        ax.plot(th, z["Cp"].ravel(), mark, ms=3, mfc="none", label="%s panels" % label)
    t = np.linspace(0, 180, 181)
    ax.plot(t, 1 - 2.25 * np.sin(np.radians(t)) ** 2, "k-", lw=1, label="sphere in an unbounded stream: 1 - 9/4 sin^2")
    ax.set_xlabel("angle from the stream direction, theta (degrees)")
    ax.set_ylabel("Cp (-)")
    ax.set_title("pressure on the surface, last step", fontsize=9)
    ax.legend(fontsize=7)


def plot(folder, out, flow, whole):
    has = lambda name: os.path.exists(os.path.join(folder, name))
    wake = last_surface(folder, "Wake_body_0001")
    lifting = wake is not None
    theory = os.path.join(folder, "wave_2d.dat")
    two = False
    if has("free_surface_last_Tarvik_2D.dat"):
        kind = "cut"
    elif last_surface(folder, "free_surface") is not None and not lifting:
        kind = "resistance"
    elif lifting and last_surface(folder, "Cp_body_sym_0001") is not None:
        kind = "span"
    elif lifting:
        kind = "lift"
        two = "FxVisc" in read_history(os.path.join(folder, "forces_body_0001_Tarvik.dat"))
    else:
        kind = "cp"
    fig, axs = plt.subplots(1, 2 if two else 1, figsize=(10.5 if two else 7.5, 3.8))
    axs = np.atleast_1d(axs)
    for ax in axs:
        ax.grid(alpha=0.3)
    if kind == "cut":
        plot_wave_cut(axs[0], folder, flow, theory if os.path.exists(theory) else None)
    elif kind == "resistance":
        plot_wave_resistance(axs[0], folder, flow)
    elif kind == "span":
        plot_span_loading(axs[0], folder, flow, whole)
    elif kind == "lift":
        plot_lift(axs, folder, flow)
    else:
        plot_cp(axs[0], folder, flow)
    save(fig, out)


def save(fig, out, tight=True):
    """Writes the figure as a PNG of at most 256 colours, which keeps it
    small (under 200 kB at this size)."""
    if tight:
        fig.tight_layout()
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=90, bbox_inches="tight" if tight else None)
    plt.close(fig)
    try:
        from PIL import Image

        buf.seek(0)
        Image.open(buf).convert("RGB").quantize(256).save(out, optimize=True)
    except ImportError:
        with open(out, "wb") as f:
            f.write(buf.getvalue())


def main():
    ap = argparse.ArgumentParser(description="Draws picture.png and plot.png of a case's last results.")
    ap.add_argument("folder", help="the run's folder")
    ap.add_argument("outdir", nargs="?", help="where to write picture.png and plot.png (default: the folder)")
    ap.add_argument("--whole", help="the folder of a run of the whole wing, for a half wing's span loading")
    a = ap.parse_args()
    out = a.outdir or a.folder
    os.makedirs(out, exist_ok=True)
    flow = read_flow(os.path.join(a.folder, "flow.dat"))
    picture(a.folder, os.path.join(out, "picture.png"), flow)
    plot(a.folder, os.path.join(out, "plot.png"), flow, a.whole)
    print("picture.py: wrote %s and %s" % (os.path.join(out, "picture.png"), os.path.join(out, "plot.png")))


if __name__ == "__main__":
    main()
