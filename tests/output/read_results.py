#!/usr/bin/python3
"""Opens every result file under the given folders as a user does, and
reports each one that does not open whole.

Usage: read_results.py [--killed] FOLDER...  (run it with pvbatch or
pvpython to read with ParaView itself; with python3 it uses ParaView's
Python modules when they are importable, else VTK's).

- ".pvd": the collection must be well-formed XML; ParaView's PVD reader
  steps through every time value it lists (with VTK alone, every listed
  piece is opened with the structured-grid reader);
- ".vts": VTK's XML structured-grid reader, cell counts matching the extent;
- Tecplot ".dat" files (the body, wake and free-surface files): the
  grammar reader check_tecplot.py, then the Tecplot reader of ParaView or
  VTK, which must give one block per zone and the cell-centred variables as
  cell data, the others as point data;
- a ".tmp" file (what a killed run was writing) is not read;
- with --killed (folders that runs killed at random moments left), a
  Tecplot file whose last zone the end of the file cuts short (a kill in the
  moment the zone was added) opens when every zone before it is whole.
Exit status 0 when every file opens, 77 when neither ParaView's nor VTK's
Python modules are present, 1 otherwise.
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_tecplot  # noqa: E402

try:
    import paraview.simple as pv
    from paraview import servermanager
except ImportError:
    pv = None
try:
    from vtkmodules.vtkCommonCore import vtkLogger, vtkVersion
    from vtkmodules.vtkIOGeometry import vtkTecplotReader
    from vtkmodules.vtkIOXML import vtkXMLStructuredGridReader
except ImportError:  # ParaView's Python carries VTK's modules too
    print("neither ParaView's Python modules nor python3-vtk9 are present")
    sys.exit(77)

# The readers' warnings (zone parameters they skip, such as STRANDID) are
# not faults; their errors are caught by the observers below.
vtkLogger.SetStderrVerbosity(vtkLogger.VERBOSITY_OFF)


def watch(reader):
    """The errors that a VTK reader (or the VTK object of a ParaView proxy)
    and its executive report from now on."""
    if pv is not None and hasattr(reader, "GetClientSideObject"):
        reader = reader.GetClientSideObject()
    seen = []
    for obj in (reader, reader.GetExecutive()):
        obj.AddObserver("ErrorEvent", lambda o, e, seen=seen: seen.append(o.GetClassName()))
    return seen


def leaves(data):
    """The datasets of a (possibly nested) multiblock, in order."""
    if data is None:
        return []
    if data.IsA("vtkMultiBlockDataSet"):
        out = []
        for k in range(data.GetNumberOfBlocks()):
            out += leaves(data.GetBlock(k))
        return out
    return [data]


def check_grid(path, grid, errors):
    if grid is None or not grid.IsA("vtkStructuredGrid"):
        errors.append("%s: no structured grid read" % path)
        return
    dims = [grid.GetExtent()[2 * k + 1] - grid.GetExtent()[2 * k] + 1 for k in range(3)]
    cells = 1
    for d in dims:
        cells *= max(d - 1, 1)
    if grid.GetNumberOfPoints() == 0:
        cells = 0
    if grid.GetNumberOfCells() != cells:
        errors.append("%s: %d cells for dimensions %s" % (path, grid.GetNumberOfCells(), dims))
    data = grid.GetCellData()
    for k in range(data.GetNumberOfArrays()):
        a = data.GetArray(k)
        if cells and a.GetNumberOfTuples() != cells:
            errors.append("%s: array %s holds %d values for %d cells" % (path, a.GetName(), a.GetNumberOfTuples(), cells))


def load(path, proxy, vtk_class):
    """The data of one file read by ParaView's reader proxy (a function of
    paraview.simple taking the file name) or by the VTK reader class, and
    whether the reader reported an error."""
    if pv is not None:
        r = proxy(path)
        failed = watch(r)
        r.UpdatePipeline()
        data = servermanager.Fetch(r)
        pv.Delete(r)
    else:
        r = vtk_class()
        failed = watch(r)
        r.SetFileName(path)
        r.Update()
        data = r.GetOutput()
    return data, bool(failed)


class VtkReaders:
    name = ("ParaView %s" % str(pv.GetParaViewVersion())) if pv is not None else "VTK " + vtkVersion.GetVTKVersion()

    def piece(self, path, errors):
        grid, failed = load(path, lambda p: pv.XMLStructuredGridReader(FileName=[p]),
                            vtkXMLStructuredGridReader)
        if failed:
            errors.append("%s: the structured-grid reader reports an error" % path)
            return
        check_grid(path, grid, errors)

    def collection(self, path, errors):
        try:
            root = ET.parse(path).getroot()
        except (ET.ParseError, OSError) as err:
            errors.append("%s: not a whole XML document (%s)" % (path, err))
            return
        listed = [(d.get("timestep"), d.get("file")) for d in root.iter("DataSet")]
        folder = os.path.dirname(path)
        for _, f in listed:
            if not os.path.isfile(os.path.join(folder, f)):
                errors.append("%s: lists %s, which does not exist" % (path, f))
                return
        if not listed:
            return  # a wake that has shed nothing: an empty series
        if pv is None:
            for _, f in listed:
                self.piece(os.path.join(folder, f), errors)
            return
        r = pv.PVDReader(FileName=path)
        failed = watch(r)
        times = r.TimestepValues
        times = [times] if isinstance(times, float) else list(times)
        if len(times) != len({float(t) for t, _ in listed}):
            errors.append("%s: ParaView steps %d times, the collection lists %d" % (path, len(times), len(listed)))
        for t in times:
            r.UpdatePipeline(t)
            data = servermanager.Fetch(r)
            grids = leaves(data)
            if failed or not grids:
                errors.append("%s at time %s: ParaView's PVD reader gives no grid" % (path, t))
                break
            for g in grids:
                check_grid("%s at time %s" % (path, t), g, errors)
        pv.Delete(r)

    def tecplot(self, path, zones, errors):
        data, failed = load(path, lambda p: pv.TecplotReader(FileNames=[p]),
                            vtkTecplotReader)
        if failed:
            errors.append("%s: the Tecplot reader reports an error" % path)
            return
        # VTK 9.1's reader leaves out zones of one dimension (I only: the
        # midspan strips and rows), which ParaView 5.11's reads.
        blocks = leaves(data)
        # A zone cut short by a kill: the reader may give a block for what
        # stands of it or none; only the whole zones before it are compared.
        cut = bool(zones) and zones[-1].get("cut", False)
        if cut:
            zones = zones[:-1]
            blocks = blocks[:len(zones)]
        if len(blocks) != len(zones):
            zones = [z for z in zones if z["J"] > 1 or z["K"] > 1]
        if len(blocks) != len(zones):
            errors.append("%s: the Tecplot reader gives %d blocks for %d zones" % (path, len(blocks), len(zones)))
            return
        for z, b in zip(zones, blocks):
            for v, n in enumerate(z["names"], 1):
                where = b.GetCellData() if v in z["cell"] else b.GetPointData()
                if n in ("X", "Y", "Z"):
                    continue
                # VTK's reader names the arrays in capitals
                if where.GetArray(n) is None and where.GetArray(n.upper()) is None:
                    errors.append("%s: zone %r: %s is not %s data" %
                                  (path, z["title"], n, "cell" if v in z["cell"] else "point"))


def tecplot_kind(path):
    """A Tecplot file of the solution: a body, wake or free-surface file, or
    the plane-velocity file. The histories (forces, residuals) are tables
    with a VARIABLES line and no zone, which ParaView does not read as
    Tecplot."""
    name = os.path.basename(path)
    return name.endswith(".dat") and name.startswith(("Cp_body", "Wake_body", "free_surface", "plane_velocities"))


def main():
    readers = VtkReaders()
    errors = []
    killed = "--killed" in sys.argv[1:]
    for folder in [a for a in sys.argv[1:] if a != "--killed"]:
        for root, _, names in os.walk(folder):
            for n in sorted(names):
                p = os.path.join(root, n)
                if p.endswith(".pvd"):
                    readers.collection(p, errors)
                elif p.endswith(".vts"):
                    readers.piece(p, errors)
                elif tecplot_kind(p):
                    try:
                        zones = check_tecplot.read(p, cut_end=killed)
                    except check_tecplot.Fault as err:
                        errors.append("%s:%s" % (p, err))
                        continue
                    if zones:
                        readers.tecplot(p, zones, errors)
    print("read with %s" % readers.name)
    for e in errors:
        print(e)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
