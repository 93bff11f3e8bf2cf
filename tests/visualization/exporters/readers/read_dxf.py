"""Reads a DXF file with ezdxf and prints what the export tests check, as JSON: the audit's
errors and fixes, the header values, the layers with their colours, the LINE count per layer,
whether every handle lies below $HANDSEED, and the LINE end points' extent per layer."""
import json
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
lines = {}
for entity in doc.modelspace():
    if entity.dxftype() == "LINE":
        layer = lines.setdefault(entity.dxf.layer, {"count": 0, "points": []})
        layer["count"] += 1
        layer["points"] += [list(entity.dxf.start), list(entity.dxf.end)]
# The handles as the file has them (ezdxf adds objects of its own when it loads a drawing).
with open(sys.argv[1], encoding="utf-8") as f:
    raw = [line.strip() for line in f]
pairs = list(zip(raw[0::2], raw[1::2]))
seed = int(next(value for (code, value), (_, name) in zip(pairs[1:], pairs) if name == "$HANDSEED"), 16)
header_end = pairs.index(("0", "ENDSEC"))  # the header stores the seed itself under code 5
handles = [int(value, 16) for code, value in pairs[header_end:] if code in ("5", "105")]
print(json.dumps({
    "errors": len(auditor.errors),
    "fixes": len(auditor.fixes),
    "version": doc.dxfversion,
    "insunits": doc.header["$INSUNITS"],
    "measurement": doc.header["$MEASUREMENT"],
    "handles_below_seed": all(h < seed for h in handles),
    "unique_handles": len(handles) == len(set(handles)),
    "layers": [[layer.dxf.name, layer.dxf.color, layer.dxf.get("true_color")] for layer in doc.layers],
    "lines": {name: layer["count"] for name, layer in lines.items()},
    "points": {name: layer["points"] for name, layer in lines.items()},
    "layouts": sorted(doc.layouts.names()),
    "plot_style": doc.rootdict["ACAD_PLOTSTYLENAME"].dxftype(),
}))
