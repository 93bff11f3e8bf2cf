#!/usr/bin/env python3
"""Fails when a part of the program reaches a layer that is not below it.

The layers, from the bottom: support; domain; visualization and infrastructure side by side;
application; presentation and the composition root (config) side by side; the executable (main.cpp,
with main.hpp for the start-up benchmark, which runs its entry function).
A layer may use itself and any layer below it. Two ways of reaching another layer are checked:
the libraries a layer's target links (src/CMakeLists.txt), and the headers its sources include,
since a header-only include needs no link. The Access driver and the development tools link and
include nothing of the program.

Usage: check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

LEVEL = {
    "support": 0,
    "domain": 1,
    "visualization": 2,
    "infrastructure": 2,
    "application": 3,
    "presentation": 4,
    "config": 4,
    "main": 5,
}
TARGET_LAYER = {
    "qv_support": "support",
    "qv_domain": "domain",
    "qv_visualization": "visualization",
    "qv_infrastructure": "infrastructure",
    "qv_application": "application",
    "qv_presentation": "presentation",
    "qv_config": "config",
    "quarvel_visualizer": "main",
}

# Includes that cross the layers on purpose, each with its reason.
ALLOWED_INCLUDES = {
    ("infrastructure/events/event_bus.hpp", "application/interfaces/i_event_bus.hpp"):
        "the bus implements the application's interface, which is header-only and free of "
        "application code; the layout puts the interface in application",
    ("infrastructure/events/constants/events.hpp", "visualization/core/bounds.hpp"):
        "the scene event carries the scene bounds, a plain header-only record of the mesh layer",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"quarvel_visualizer/([a-z_]+)/([^"]+)"', re.M)


def layer_of(relative: pathlib.PurePosixPath) -> str:
    first = relative.parts[0]
    return "main" if first in ("main.cpp", "main.hpp") else first


def allowed(user: str, used: str) -> bool:
    return user == used or LEVEL[used] < LEVEL[user]


def check_includes(src: pathlib.Path, faults: list) -> None:
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".hpp", ".cpp"):
            continue
        relative = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        user = layer_of(relative)
        if user not in LEVEL:
            faults.append(f"{relative}: lies in no known layer")
            continue
        for used, rest in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if used not in LEVEL:
                faults.append(f"{relative}: includes quarvel_visualizer/{used}/{rest}, no known layer")
            elif not allowed(user, used) and (str(relative), f"{used}/{rest}") not in ALLOWED_INCLUDES:
                faults.append(f"{relative} ({user}) includes {used}/{rest} ({used})")


def check_links(cmake_lists: pathlib.Path, faults: list) -> None:
    text = cmake_lists.read_text(encoding="utf-8")
    for match in re.finditer(r"target_link_libraries\(\s*(\S+)([^)]*)\)", text):
        target, arguments = match.group(1), match.group(2).split()
        if target not in TARGET_LAYER:
            continue
        user = TARGET_LAYER[target]
        for argument in arguments:
            if argument in TARGET_LAYER and not allowed(user, TARGET_LAYER[argument]):
                faults.append(f"{target} ({user}) links {argument} ({TARGET_LAYER[argument]})")


def check_apart(folder: pathlib.Path, faults: list) -> None:
    for path in sorted(folder.rglob("*")):
        if path.name == "CMakeLists.txt" or path.suffix == ".cmake":
            for target in TARGET_LAYER:
                if re.search(rf"(?<![\w-]){re.escape(target)}(?![\w-])", path.read_text(encoding="utf-8")) \
                        and target != "quarvel_visualizer":
                    faults.append(f"{path}: names the program's target {target}")
        elif path.suffix in (".hpp", ".cpp"):
            if re.search(r'#\s*include\s+"quarvel_visualizer/', path.read_text(encoding="utf-8")):
                faults.append(f"{path}: includes a header of the program")


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    faults: list = []
    check_includes(root / "src" / "quarvel_visualizer", faults)
    check_links(root / "src" / "CMakeLists.txt", faults)
    for apart in ("drivers", "tools"):
        check_apart(root / apart, faults)
    for fault in faults:
        print(fault)
    print(f"{'layering: ' if not faults else ''}{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
