#!/usr/bin/python3
"""The exports of the large bid beside the tools an estimator would otherwise script.

Each side runs in a process of its own, started from here, which prepares its input outside the
measure, then does its work once; the time is the work's, and "added" is the process's peak
resident memory (ru_maxrss from wait4, counted from the start of the work) less its resident
memory then. The sides:

  HTML with outlines   ours: bench_html_export's export road;  python3-plotly: go.Figure of the
  HTML, meshes only    same traces and layout (read from our page), then write_html
  DXF (LINE entities)  ours: bench_export's DXF road;  ezdxf: add_line of the same lines (read
                       from our file) on the same layers, then saveas
  FBX ASCII            ours: bench_export's FBX road;  assimp: our OBJ file to FBX ASCII (the
                       whole converter, its reading included)
  OBJ                  ours: bench_export's OBJ road;  a plain fprintf loop of the same lines
                       (bench_export's fprintf road; its bytes are checked against ours)

A tool that is not installed is skipped (python3-plotly and python3-ezdxf are read by this
python, assimp is the assimp-utils program). "--rounds N" (5) runs every side N times, the order
turned each round; the figures are the medians.

Usage: /usr/bin/python3 bench/side_by_side.py [--rounds N] [folder with bench_export and
bench_html_export; build-release/bin by default]
"""

import filecmp
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from array import array

MIB = 1024.0 * 1024.0
GIB = 1024.0 * MIB


def resident_bytes():
    """The resident memory now, the peak so far forgotten (the input's reading is not the work)."""
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return float(line.split()[1]) * 1024.0
    return 0.0


def wait_for(child, argv):
    _, status, usage = os.wait4(child.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError("%s failed (%d)" % (" ".join(argv), code))
    return usage


def run_child(argv):
    """Runs one side that reports "seconds resident_bytes_before"; its seconds and added peak."""
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = child.stdout.read().decode()
    child.stdout.close()
    usage = wait_for(child, argv)
    seconds, before = (float(word) for word in output.split()[:2])
    return seconds, usage.ru_maxrss * 1024.0 - before


def run_whole(argv):
    """Runs one side that is a whole program; its seconds and its peak."""
    start = time.monotonic()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    usage = wait_for(child, argv)
    return time.monotonic() - start, usage.ru_maxrss * 1024.0


def report(seconds, before):
    print("%.6f %.0f" % (seconds, before), flush=True)


# ------------------------------------------------------------------------------------------
# The other tools' sides, each run in a child of this script

def page_figure(path):
    """The traces and the layout of our page."""
    text = pathlib.Path(path).read_text()
    start = text.index(", ", text.index("Plotly.newPlot(")) + 2
    decoder = json.JSONDecoder()
    traces, end = decoder.raw_decode(text, start)
    layout, _ = decoder.raw_decode(text, end + 2)
    return traces, layout


def plotly_side(page, out):
    import plotly.graph_objects as go
    traces, layout = page_figure(page)
    before = resident_bytes()
    start = time.monotonic()
    figure = go.Figure(
        data=[go.Mesh3d(**t) if t.pop("type") == "mesh3d" else go.Scatter3d(**t) for t in traces],
        layout=layout)
    figure.write_html(out, include_plotlyjs="cdn")
    report(time.monotonic() - start, before)


def dxf_lines(path):
    """The layers and, per LINE, its layer number and its six coordinates, read line by line."""
    layers, numbers, coordinates = [], array("I"), array("d")
    layer_numbers = {}
    in_entities = False
    with open(path) as dxf:
        for code in dxf:
            value = next(dxf, "").rstrip("\n")
            code = code.strip()
            if code == "2" and value == "ENTITIES":
                in_entities = True
            elif code == "0" and value == "ENDSEC":
                in_entities = False
            elif in_entities and code == "8":
                number = layer_numbers.setdefault(value, len(layer_numbers))
                if number == len(layers):
                    layers.append(value)
                numbers.append(number)
            elif in_entities and code in ("10", "20", "30", "11", "21", "31"):
                coordinates.append(float(value))
    return layers, numbers, coordinates


def ezdxf_side(drawing, out):
    import ezdxf
    layers, numbers, coordinates = dxf_lines(drawing)
    before = resident_bytes()
    start = time.monotonic()
    document = ezdxf.new("R2010")
    for name in layers:
        if not document.layers.has_entry(name):
            document.layers.add(name)
    modelspace = document.modelspace()
    for n, layer in enumerate(numbers):
        c = coordinates[6 * n:6 * n + 6]
        modelspace.add_line((c[0], c[1], c[2]), (c[3], c[4], c[5]), dxfattribs={"layer": layers[layer]})
    document.saveas(out)
    report(time.monotonic() - start, before)


# ------------------------------------------------------------------------------------------

def has_module(name):
    return subprocess.run([sys.executable, "-c", "import " + name], capture_output=True).returncode == 0


def main():
    args = sys.argv[1:]
    if args[:1] == ["--side"]:
        {"plotly": plotly_side, "ezdxf": ezdxf_side}[args[1]](args[2], args[3])
        return 0
    rounds = 5
    if args[:1] == ["--rounds"]:
        rounds = max(1, int(args[1]))
        args = args[2:]
    here = pathlib.Path(__file__).resolve().parent
    bin_dir = pathlib.Path(args[0]) if args else here.parent / "build-release" / "bin"
    bench_export = str(bin_dir / "bench_export")
    bench_html = str(bin_dir / "bench_html_export")
    folder = pathlib.Path(tempfile.mkdtemp(prefix="qv_side_by_side_"))
    me = [sys.executable, str(pathlib.Path(__file__).resolve())]
    try:
        # Our files, which are the other sides' inputs.
        f = {name: str(folder / name) for name in ("bench.obj", "bench.fbx", "bench.dxf", "outlines.html",
                                                    "meshes.html")}
        for road, name in (("export:OBJ", "bench.obj"), ("export:FBX", "bench.fbx"), ("export:DXF", "bench.dxf")):
            run_child([bench_export, "--road", road, f[name]])
        for road, name in (("export:outlines", "outlines.html"), ("export:meshes", "meshes.html")):
            run_child([bench_html, "--road", road, f[name]])

        have_plotly, have_ezdxf = has_module("plotly"), has_module("ezdxf")
        have_assimp = shutil.which("assimp") is not None
        ours_file = lambda ext: str(folder / ("ours." + ext))
        theirs_file = lambda ext: str(folder / ("theirs." + ext))
        # label, our side, the other tool, whether it is installed, its side (run_child or run_whole)
        rows = [
            ("HTML with outlines", [bench_html, "--road", "export:outlines", ours_file("html")],
             "python3-plotly", have_plotly,
             (run_child, me + ["--side", "plotly", f["outlines.html"], theirs_file("html")])),
            ("HTML, meshes only", [bench_html, "--road", "export:meshes", ours_file("html")],
             "python3-plotly", have_plotly,
             (run_child, me + ["--side", "plotly", f["meshes.html"], theirs_file("html")])),
            ("DXF (LINE entities)", [bench_export, "--road", "export:DXF", ours_file("dxf")],
             "ezdxf", have_ezdxf, (run_child, me + ["--side", "ezdxf", f["bench.dxf"], theirs_file("dxf")])),
            ("FBX ASCII", [bench_export, "--road", "export:FBX", ours_file("fbx")],
             "assimp: OBJ -> FBX ASCII", have_assimp,
             (run_whole, ["assimp", "export", f["bench.obj"], theirs_file("fbx"), "-ffbxa"])),
            ("OBJ", [bench_export, "--road", "export:OBJ", ours_file("obj")],
             "fprintf loop", True, (run_child, [bench_export, "--road", "fprintf:OBJ", f["bench.obj"]])),
        ]
        sides = []
        for label, ours, _, have, (runner, theirs) in rows:
            sides.append(((label, "ours"), run_child, ours))
            if have:
                sides.append(((label, "theirs"), runner, theirs))
        figures = {}
        for round_number in range(rounds):
            turned = sides[round_number % len(sides):] + sides[:round_number % len(sides)]
            for key, runner, argv in turned:
                figures.setdefault(key, []).append(runner(argv))
                if key == ("OBJ", "theirs") and not filecmp.cmp(f["bench.obj"], f["bench.obj"] + ".fprintf",
                                                                shallow=False):
                    print("the fprintf loop's OBJ differs from ours", file=sys.stderr)
                print("round %d: %s %s %.2f s" % (round_number + 1, key[0], key[1], figures[key][-1][0]),
                      file=sys.stderr, flush=True)
        print("| format | ours s | ours peak added GiB | other tool | its s | its peak GiB |")
        print("|---|---|---|---|---|---|")
        for label, _, tool, have, _ in rows:
            ours = figures[(label, "ours")]
            line = "| %s | %.2f | %.2f | %s | " % (label, statistics.median(s for s, _ in ours),
                                                 statistics.median(m for _, m in ours) / GIB, tool)
            if have:
                theirs = figures[(label, "theirs")]
                line += "%.2f | %.2f |" % (statistics.median(s for s, _ in theirs),
                                           statistics.median(m for _, m in theirs) / GIB)
            else:
                line += "not installed | |"
            print(line)
        print("(medians of %d; memory: the peak resident memory the work added, for assimp the whole "
              "converter's peak)" % rounds)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
