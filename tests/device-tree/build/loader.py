#!/usr/bin/env python3
"""The stand-in tree's loader: what the device's build tool does before GN.

It finds each component's bundle.json the way the device's loader does,
only below the paths of the subsystems (build/subsystem_config.json, with
the product's subsystem_config_overlay.json added), takes the product's
components and features from its config.json, and writes what GN then reads:
OUT/args.gn (the components' folders, the product's features, the extra
arguments given with --gn-args) and OUT/build_configs/parts_info.json (each
component's folder, subsystem, deps.components and inner_kits modules, for
the templates' checks and external_deps).

A component that the search does not reach, a product feature its component
does not declare, and a declared feature not named with the component's
name and "_" stop it with the device build's messages.

usage: loader.py ROOT PRODUCT_DIR OUT_DIR [--gn-args TEXT]...
  PRODUCT_DIR is relative to ROOT (vendor/COMPANY/PRODUCT), OUT_DIR too.
"""
import json
import os
import sys


def fail(text):
    print(f"loader: {text}", file=sys.stderr)
    sys.exit(1)


def read_json(path):
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file)
    except (OSError, ValueError) as error:
        fail(f"{path}: {error}")


def subsystem_paths(root, product_dir):
    """Each subsystem's paths: the tree's, then the product overlay's."""
    paths = {}
    for name, entry in read_json(os.path.join(root, "build/subsystem_config.json")).items():
        paths[name] = as_list(entry.get("path", []))
    overlay = os.path.join(root, product_dir, "subsystem_config_overlay.json")
    if os.path.exists(overlay):
        for name, entry in read_json(overlay).items():
            paths.setdefault(name, []).extend(as_list(entry.get("path", [])))
    return paths


def as_list(value):
    return [value] if isinstance(value, str) else list(value)


def find_bundles(root, paths):
    """Component name -> (folder, bundle). A branch of the search ends at the
    first bundle.json in it: a component's folder holds one component, and
    its own build folders are not searched."""
    found = {}
    for subsystem_dirs in paths.values():
        for rel in subsystem_dirs:
            top = os.path.join(root, rel)
            for folder, dirs, files in os.walk(top, followlinks=True):
                if "bundle.json" in files:
                    dirs[:] = []
                    bundle = read_json(os.path.join(folder, "bundle.json"))
                    name = bundle.get("component", {}).get("name", "")
                    found.setdefault(name, (os.path.relpath(folder, root), bundle))
                else:
                    dirs[:] = [d for d in dirs if not d.startswith(".")]
    return found


def main(argv):
    if len(argv) < 3:
        fail("usage: loader.py ROOT PRODUCT_DIR OUT_DIR [--gn-args TEXT]...")
    root, product_dir, out_dir = argv[0], argv[1], argv[2]
    extra = []
    rest = argv[3:]
    while rest:
        if rest[0] != "--gn-args" or len(rest) < 2:
            fail(f"unknown argument {rest[0]}")
        extra.append(rest[1])
        rest = rest[2:]

    found = find_bundles(root, subsystem_paths(root, product_dir))
    product = read_json(os.path.join(root, product_dir, "config.json"))
    folders = []
    features = []
    parts = []
    for subsystem in product.get("subsystems", []):
        for entry in subsystem.get("components", []):
            name = entry["component"]
            if name not in found:
                fail(f"find component {name} failed")
            folder, bundle = found[name]
            component = bundle["component"]
            declared = component.get("features", [])
            for feature in declared:
                if not feature.startswith(name + "_"):
                    fail(f"feature {feature} of part {name} does not start with {name}_")
            for feature in entry.get("features", []):
                key = feature.split("=", 1)[0].strip()
                if key not in declared:
                    fail(f"The product use a feature that is not supported by this part: "
                         f"{key} (part {name})")
                features.append(feature)
            folders.append("//" + folder)
            build = component.get("build", {})
            kits = []
            for kit in build.get("inner_kits", []):
                label = kit["name"]
                kits.append({"module": label.rsplit(":", 1)[1], "label": label})
            parts.append({
                "name": name,
                "subsystem": component.get("subsystem", ""),
                "dir": "//" + folder,
                "deps_components": component.get("deps", {}).get("components", []),
                "kits": kits,
            })

    os.makedirs(os.path.join(root, out_dir, "build_configs"), exist_ok=True)
    with open(os.path.join(root, out_dir, "build_configs/parts_info.json"), "w",
              encoding="utf-8") as file:
        json.dump(parts, file, indent=1)
    lines = ["standin_components = " + json.dumps(folders)] + features + extra
    with open(os.path.join(root, out_dir, "args.gn"), "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
