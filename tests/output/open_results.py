#!/usr/bin/python3
"""Runs small lifting, free-surface and image-body cases in both result
formats, or kills runs at random moments, and opens every file they leave
with read_results.py: in ParaView itself where it is installed (pvbatch
under xvfb-run, else pvpython), in VTK's readers otherwise.

Usage: open_results.py TARVIK MESHGEN SOURCE_DIR SCRATCH_DIR [kill]
Exit status 0 when every file opens whole, 77 when neither ParaView nor
python3-vtk9 is present, 1 otherwise.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def set_key(text, key, value):
    """The flow file text with the entry key set to value (added when
    missing)."""
    lines = text.split("\n")
    for k, line in enumerate(lines):
        if line.startswith("++ ") and line.rstrip("+ ").strip("+ ").strip() == key:
            lines[k + 2] = value
            return "\n".join(lines)
    box = "+" * 40
    return text.rstrip("\n") + "\n\n%s\n++ %s ++\n%s\n%s\n" % (box, key, box, value)


def make_case(source, example, folder, keys, meshgen):
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(source, "examples", example), folder)
    path = os.path.join(folder, "flow.dat")
    with open(path) as f:
        text = f.read()
    for key, value in keys.items():
        text = set_key(text, key, value)
    with open(path, "w") as f:
        f.write(text)
    for line in text.split("\n"):
        if line.startswith("  tarvik_meshgen "):
            words = line.split()[1:]
            mesh = [w for w in words if w.endswith(".dat")][0]
            if not os.path.exists(os.path.join(folder, mesh)):
                subprocess.run([meshgen] + words, cwd=folder, check=True, stdout=subprocess.DEVNULL)


# Small versions of the examples: few steps, a probe step between the first
# and the last, midspan output on.
COMMON = {"Probes interval": "2", "Save 2D ?": "1", "No. cores": "1"}
CASES = [
    ("lifting", "wing", {"Number of time steps": "5"}),
    ("free_surface", "hydrofoil", {"Number of time steps": "4", "Free Surface: no. panels": "22 10"}),
    ("image_body", "image_body", {"Number of time steps": "4", "Double body: FS ?": "1",
                                   "Free Surface: boundaries": "-4. 4. -3. 3.", "Free Surface: no. panels": "8 6"}),
    ("double_body_fs", "double_body_fs", {"Number of time steps": "4"}),
]


def reader_command():
    """ParaView's batch interpreter under a virtual display, or its Python
    shell, where ParaView is installed; the system's Python (ParaView's
    modules or VTK's) otherwise."""
    script = os.path.join(HERE, "read_results.py")
    if shutil.which("pvbatch") and shutil.which("xvfb-run"):
        return ["xvfb-run", "-a", "pvbatch", script]
    if shutil.which("pvpython"):
        return ["pvpython", script]
    return ["/usr/bin/python3", script]


def read(folders, errors, killed=False):
    r = subprocess.run(reader_command() + (["--killed"] if killed else []) + folders, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = [l for l in r.stdout.splitlines() if l.strip()]
    if r.returncode == 77:
        print("\n".join(lines))
        sys.exit(77)
    if r.returncode != 0:
        errors += lines or ["read_results.py ended with status %d" % r.returncode]
    else:
        print("\n".join(l for l in lines if l.startswith("read with")))


def run_cases(tarvik, meshgen, source, scratch, errors):
    folders = []
    for name, example, keys in CASES:
        for fmt in ("0", "1"):
            folder = os.path.join(scratch, "%s_%s" % (name, "tecplot" if fmt == "0" else "paraview"))
            make_case(source, example, folder, dict(COMMON, **keys, **{"Results format": fmt}), meshgen)
            r = subprocess.run([tarvik, "flow=flow.dat"], cwd=folder, stdout=subprocess.DEVNULL,
                               stderr=subprocess.STDOUT)
            if r.returncode != 0:
                errors.append("%s: tarvik ended with status %d" % (folder, r.returncode))
            left = [n for _, _, names in os.walk(folder) for n in names if n.endswith(".tmp")]
            if left:
                errors.append("%s: a normal end left temporary files %s" % (folder, left))
            folders.append(folder)
    read(folders, errors)


def end_at_random(tarvik, folder, rng, sig):
    status = os.path.join(folder, "status.dat")
    if os.path.exists(status):
        os.remove(status)
    p = subprocess.Popen([tarvik, "flow=flow.dat"], cwd=folder, stdout=subprocess.DEVNULL,
                         stderr=subprocess.STDOUT)
    time.sleep(rng.uniform(0.2, 1.5))
    if sig is None:
        # A user's stop now: status 2 into the status file once the run has
        # written its own -1 there (it would overwrite an earlier 2).
        for _ in range(600):
            if p.poll() is not None or (os.path.exists(status) and open(status).read().strip() == "-1"):
                break
            time.sleep(0.1)
        with open(status, "w") as f:
            f.write(" 2\n")
    else:
        p.send_signal(sig)
    try:
        p.wait(timeout=120)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return "%s: the run did not end after %s" % (folder, sig or "status 2")
    return None


def kill_runs(tarvik, meshgen, source, scratch, errors, tries):
    """Runs the lifting case in both formats, saving every step, and ends
    each run at a random moment: SIGKILL, SIGTERM, or status 2. Each run
    starts in the folder the last one left; a copy of what each leaves is
    opened at the end."""
    rng = random.Random(35)
    ends = [signal.SIGKILL, signal.SIGKILL, signal.SIGTERM, None]
    snapshots = []
    for fmt in ("1", "0"):
        folder = os.path.join(scratch, "killed_%s" % ("paraview" if fmt == "1" else "tecplot"))
        make_case(source, "wing", folder, dict(COMMON, **{"Results format": fmt, "Probes interval": "1",
                                                          "Number of time steps": "400"}), meshgen)
        for k in range(tries):
            e = end_at_random(tarvik, folder, rng, ends[k % len(ends)])
            if e:
                errors.append(e)
            snap = "%s_run%d_%s" % (folder, k + 1, "status2" if ends[k % len(ends)] is None else
                                    signal.Signals(ends[k % len(ends)]).name)
            shutil.rmtree(snap, ignore_errors=True)
            shutil.copytree(folder, snap)
            snapshots.append(snap)
    read(snapshots, errors, killed=True)


def main():
    tarvik, meshgen, source, scratch = [os.path.abspath(a) for a in sys.argv[1:5]]
    mode = sys.argv[5] if len(sys.argv) > 5 else "cases"
    os.makedirs(scratch, exist_ok=True)
    errors = []
    if mode == "kill":
        kill_runs(tarvik, meshgen, source, scratch, errors, 6)
    else:
        run_cases(tarvik, meshgen, source, scratch, errors)
    for e in errors:
        print(e)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
