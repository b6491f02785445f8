#!/usr/bin/python3
"""Loads ParaView series as ParaView does and compares them with expectations.

Usage: check_vts.py EXPECT.json. Every ".pvd" named in the file must be
well-formed XML and list exactly the expected pieces, each of which must exist
and load in VTK's structured-grid reader; every expected piece must have the
expected grid (nI < 0: no points and no cells), points and cell arrays at
single precision; every ".vts" under the folders named in "folders" must load,
as when a user opens a folder's files together. Exit status 0 when all holds,
77 when VTK's Python modules are missing, 1 otherwise.
"""
import json
import os
import struct
import sys
import xml.etree.ElementTree as ET

try:
    from vtkmodules.vtkIOXML import vtkXMLStructuredGridReader
except ImportError as err:
    print("neither python3-vtk9 nor python3-paraview is installed (%s)" % err)
    sys.exit(77)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def same(a, b):
    return abs(a - f32(b)) <= 1e-6 * max(1.0, abs(b))


def load(path, errors):
    reader = vtkXMLStructuredGridReader()
    failed = []
    reader.AddObserver("ErrorEvent", lambda obj, ev: failed.append(ev))
    reader.GetExecutive().AddObserver("ErrorEvent", lambda obj, ev: failed.append(ev))
    reader.SetFileName(path)
    reader.Update()
    if failed or reader.GetErrorCode() != 0:
        errors.append("%s: VTK's reader reports an error" % path)
        return None
    return reader.GetOutput()


def check_piece(path, want, errors):
    grid = load(path, errors)
    if grid is None:
        return
    dims = grid.GetDimensions()
    if want["nI"] < 0:
        if grid.GetNumberOfPoints() != 0 or grid.GetNumberOfCells() != 0:
            errors.append("%s: %d points and %d cells, expected none" %
                          (path, grid.GetNumberOfPoints(), grid.GetNumberOfCells()))
            return
    elif (dims[0], dims[1], dims[2]) != (want["nI"] + 1, want["nJ"] + 1, 1):
        errors.append("%s: dimensions %s, expected %d x %d nodes" % (path, dims, want["nI"] + 1, want["nJ"] + 1))
        return
    cells = max(want["nI"], 0) * max(want["nJ"], 0)
    if grid.GetNumberOfCells() != cells:
        errors.append("%s: %d cells, expected %d" % (path, grid.GetNumberOfCells(), cells))
    pts = want["points"]
    for k in range(grid.GetNumberOfPoints()):
        p = grid.GetPoint(k)
        for c in range(3):
            if not same(p[c], pts[3 * k + c]):
                errors.append("%s: point %d component %d is %r, expected %r" % (path, k, c, p[c], pts[3 * k + c]))
                return
    data = grid.GetCellData()
    names = [data.GetArrayName(i) for i in range(data.GetNumberOfArrays())]
    if names != want["order"]:
        errors.append("%s: arrays %s, expected %s" % (path, names, want["order"]))
    for name, values in want["arrays"].items():
        arr = data.GetArray(name)
        # VTK reads an array of no values with -1 tuples, as it writes them
        if arr is None or max(arr.GetNumberOfTuples(), 0) != len(values):
            errors.append("%s: array %s missing or of the wrong length" % (path, name))
            continue
        for k, v in enumerate(values):
            if not same(arr.GetValue(k), v):
                errors.append("%s: %s[%d] is %r, expected %r" % (path, name, k, arr.GetValue(k), v))
                break


def check_collection(pvd, listed, errors):
    try:
        root = ET.parse(pvd).getroot()
    except (ET.ParseError, OSError) as err:
        errors.append("%s: not well-formed XML (%s)" % (pvd, err))
        return
    files = [d.get("file") for d in root.iter("DataSet")]
    if files != listed:
        errors.append("%s: lists %s, expected %s" % (pvd, files, listed))
    folder = os.path.dirname(pvd)
    for f in files:
        path = os.path.join(folder, f)
        if not os.path.isfile(path):
            errors.append("%s: listed piece %s does not exist" % (pvd, f))
        else:
            load(path, errors)


def main():
    with open(sys.argv[1]) as f:
        expect = json.load(f)
    errors = []
    for pvd, listed in expect["collections"].items():
        check_collection(pvd, listed, errors)
    for path, want in expect["pieces"].items():
        check_piece(path, want, errors)
    for folder in expect.get("folders", []):
        for root, _, names in os.walk(folder):
            for name in sorted(names):
                if name.endswith(".vts"):
                    load(os.path.join(root, name), errors)
    for e in errors:
        print(e)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
