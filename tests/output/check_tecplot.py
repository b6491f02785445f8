#!/usr/bin/python3
"""Reads Tecplot ASCII data files by the grammar of the format, apart from the
writers that made them, and reports every file that breaks it.

Usage: check_tecplot.py FILE...  Exit status 0 when every file is valid, 1
otherwise; each fault is printed as "file:line: what".

The grammar read here:
- the file header: TITLE (at most once) and VARIABLES (once), before the
  first zone and nowhere else;
- a zone: the ZONE record and its parameters, which may run over several
  lines (T, STRANDID, SOLUTIONTIME, I, J, K, ZONETYPE, DATAPACKING,
  VARLOCATION, DT), then the data: in BLOCK packing each variable in turn,
  I*J*K values at the nodes or, for a cell-centred variable, the product of
  (n - 1) over the extents above 1; in POINT packing I*J*K rows of all
  variables;
- VARLOCATION as ([a-b]=CELLCENTERED) or ([a,b,...]=CELLCENTERED) with no
  blank inside the brackets, within the variables; DT with one type per
  variable;
- a file of VARIABLES and values without a ZONE record is one point zone.
A file holding nothing is valid (no zone). The zones found are printed with
-v: their title, extents and the location of each variable.
"""
import re
import sys

NUMBER = re.compile(r"^[-+]?(\d+\.?\d*|\.\d+)([eEdD][-+]?\d+)?$")
RANGE = re.compile(r"^\(\[(\d+)-(\d+)\]=CELLCENTERED\)$")
LIST = re.compile(r"^\(\[(\d+(?:,\d+)*)\]=CELLCENTERED\)$")
DT_TYPES = {"SINGLE", "DOUBLE", "LONGINT", "SHORTINT", "BYTE", "BIT"}
ZONE_KEYS = {"T", "STRANDID", "SOLUTIONTIME", "I", "J", "K", "ZONETYPE", "DATAPACKING", "VARLOCATION", "DT",
             "F"}


class Fault(Exception):
    def __init__(self, line, what):
        super().__init__("%d: %s" % (line, what))


class CutShort(Fault):
    """The last zone of the file ends before its values do: the end of the
    file cuts it (a run killed in the moment it added the zone)."""


def split_params(text, line):
    """Keyword=value pairs of a header line; quoted and bracketed values are
    kept whole, blanks and commas separate the pairs."""
    pairs = []
    k = 0
    n = len(text)
    while k < n:
        while k < n and text[k] in " ,\t":
            k += 1
        if k >= n:
            break
        m = re.match(r"([A-Za-z]+)\s*=\s*", text[k:])
        if not m:
            raise Fault(line, "expected KEY=value, found %r" % text[k:k + 20])
        key = m.group(1).upper()
        k += m.end()
        if k < n and text[k] == '"':
            end = text.find('"', k + 1)
            if end < 0:
                raise Fault(line, "unterminated quoted value of %s" % key)
            value = text[k:end + 1]
            k = end + 1
        elif k < n and text[k] == "(":
            depth = 0
            start = k
            while k < n:
                depth += text[k] == "("
                depth -= text[k] == ")"
                k += 1
                if depth == 0:
                    break
            if depth:
                raise Fault(line, "unbalanced parentheses in %s" % key)
            value = text[start:k]
        else:
            m = re.match(r"[^\s,]+", text[k:])
            value = m.group(0) if m else ""
            k += len(value)
        pairs.append((key, value, line))
    return pairs


def tokens(lines, start):
    """Numbers from line index start on, with the index of the line of each,
    up to the first line that does not begin with a number."""
    out = []
    k = start
    while k < len(lines):
        words = lines[k].replace(",", " ").split()
        if words and not NUMBER.match(words[0]):
            break
        for n, w in enumerate(words):
            if not NUMBER.match(w):
                last = k == len(lines) - 1 and n == len(words) - 1
                raise (CutShort if last else Fault)(k + 1, "not a number: %r" % w)
            out.append(float(w.replace("D", "E").replace("d", "e")))
        k += 1
    return out, k


def variables(text, line):
    body = text.split("=", 1)[1]
    names = [v.strip().strip('"') for v in re.split(r"[,\s]+", body.strip()) if v.strip()]
    if not names:
        raise Fault(line, "VARIABLES names nothing")
    return names


def zone(params, names, line):
    z = {"I": 1, "J": 1, "K": 1, "packing": "POINT", "cell": set(), "title": None, "line": line}
    seen = set()
    for key, value, at in params:
        if key not in ZONE_KEYS:
            raise Fault(at, "unknown zone parameter %s" % key)
        if key in seen:
            raise Fault(at, "zone parameter %s given twice" % key)
        seen.add(key)
        if key in ("I", "J", "K", "STRANDID"):
            if not re.match(r"^\d+$", value) or (key != "STRANDID" and int(value) < 1):
                raise Fault(at, "%s=%r is not a positive integer" % (key, value))
            if key != "STRANDID":
                z[key] = int(value)
        elif key == "SOLUTIONTIME":
            if not NUMBER.match(value):
                raise Fault(at, "SOLUTIONTIME=%r is not a number" % value)
        elif key == "T":
            if not (value.startswith('"') and value.endswith('"')):
                raise Fault(at, "zone title not quoted")
            z["title"] = value[1:-1]
        elif key == "ZONETYPE":
            if value.upper() != "ORDERED":
                raise Fault(at, "ZONETYPE=%s: only ordered zones are read here" % value)
        elif key in ("DATAPACKING", "F"):
            v = value.upper()
            if v not in ("BLOCK", "POINT"):
                raise Fault(at, "DATAPACKING=%s" % value)
            z["packing"] = v
        elif key == "VARLOCATION":
            m = RANGE.match(value)
            l = LIST.match(value)
            if m:
                cells = set(range(int(m.group(1)), int(m.group(2)) + 1))
            elif l:
                cells = {int(v) for v in l.group(1).split(",")}
            else:
                raise Fault(at, "VARLOCATION=%s is not ([a-b]=CELLCENTERED) without blanks" % value)
            if not cells or min(cells) < 1 or max(cells) > len(names):
                raise Fault(at, "VARLOCATION=%s outside variables 1-%d" % (value, len(names)))
            z["cell"] = cells
        elif key == "DT":
            types = value.strip("()").split()
            if len(types) != len(names) or any(t.upper() not in DT_TYPES for t in types):
                raise Fault(at, "DT=%s: expected %d types" % (value, len(names)))
    if z["cell"] and z["packing"] != "BLOCK":
        raise Fault(line, "cell-centred variables need DATAPACKING=BLOCK")
    return z


def counts(z, nvar):
    nodes = z["I"] * z["J"] * z["K"]
    cells = 1
    for n in (z["I"], z["J"], z["K"]):
        if n > 1:
            cells *= n - 1
    return [cells if v in z["cell"] else nodes for v in range(1, nvar + 1)], nodes


def read(path, cut_end=False):
    """The zones of a file: a list of dicts; raises Fault on a grammar error.
    With cut_end, a last zone that the end of the file cuts short is not a
    fault: it is returned with "cut" set, after the whole zones before it."""
    try:
        return read_zones(path)
    except CutShort as cut:
        if not cut_end:
            raise
        return cut.zones + [{"cut": True, "line": cut.line, "title": None}]


def read_zones(path):
    with open(path) as f:
        lines = f.read().split("\n")
    names = None
    titled = False
    zones = []
    k = 0
    while k < len(lines):
        text = lines[k].strip()
        if not text:
            k += 1
            continue
        word = re.match(r"[A-Za-z]*", text).group(0).upper()
        if word == "TITLE":
            if zones or names is not None or titled:
                raise Fault(k + 1, "TITLE is a file-header record: it comes once, before VARIABLES and zones")
            titled = True
            k += 1
            continue
        if word == "VARIABLES":
            if names is not None or zones:
                raise Fault(k + 1, "VARIABLES is a file-header record: it comes once, before the zones")
            names = variables(text, k + 1)
            k += 1
            continue
        if names is None:
            raise Fault(k + 1, "record %r before VARIABLES" % text[:20])
        if word == "ZONE":
            try:
                z, k = read_zone_at(lines, k, names)
            except CutShort as cut:
                cut.zones, cut.line = zones, k + 1
                raise
            zones.append(z)
            continue
        if NUMBER.match(text.replace(",", " ").split()[0]):
            if zones:
                raise Fault(k + 1, "values after the end of the last zone")
            z = {"I": None, "J": 1, "K": 1, "packing": "POINT", "cell": set(), "title": None, "line": k + 1}
        else:
            raise Fault(k + 1, "record type %r unknown" % text[:20])
        values, end = tokens(lines, k)
        if len(values) % len(names):
            raise Fault(end, "%d values are not rows of %d variables" % (len(values), len(names)))
        z["I"] = len(values) // len(names)
        z["names"] = names
        zones.append(z)
        k = end
    return zones


def read_zone_at(lines, k, names):
    """The zone whose ZONE record is line index k, and the index of the line
    after its values. A zone whose values stop at the end of the file before
    they are all there is cut short."""
    start = k + 1
    try:
        params = split_params(lines[k].strip()[4:], k + 1)
        k += 1
        while k < len(lines):
            t = lines[k].strip()
            first = t.replace(",", " ").split()[:1]
            if not t or (first and NUMBER.match(first[0])):
                break
            w = re.match(r"[A-Za-z]*", t).group(0).upper()
            if w in ("ZONE", "TITLE", "VARIABLES"):
                break
            params += split_params(t, k + 1)
            k += 1
        z = zone(params, names, start)
    except Fault as fault:
        if all(not t.strip() for t in lines[k + 1:]):
            raise CutShort(k + 1, "the zone record ends with the file: %s" % fault)
        raise
    values, end = tokens(lines, k)
    per_var, _ = counts(z, len(names))
    if len(values) != sum(per_var):
        at_end = all(not t.strip() for t in lines[end:])
        raise (CutShort if at_end and len(values) < sum(per_var) else Fault)(
            end, "zone at line %d holds %d values, expected %d (%s)" %
            (z["line"], len(values), sum(per_var), " + ".join("%s:%d" % (n, c) for n, c in zip(names, per_var))))
    z["names"] = names
    return z, end


def main():
    verbose = "-v" in sys.argv[1:]
    faults = 0
    for path in [a for a in sys.argv[1:] if a != "-v"]:
        try:
            zones = read(path)
        except Fault as err:
            print("%s:%s" % (path, err))
            faults += 1
            continue
        except (OSError, UnicodeDecodeError) as err:
            print("%s: %s" % (path, err))
            faults += 1
            continue
        if verbose:
            for z in zones:
                cells = [n for v, n in enumerate(z["names"], 1) if v in z["cell"]]
                print("%s: zone %r %dx%dx%d %s cell-centred %s" %
                      (path, z["title"], z["I"], z["J"], z["K"], z["packing"], ",".join(cells)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
