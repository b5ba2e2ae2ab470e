"""The package's resource folder: installing the "resources" component puts one asset container
per catalogue row into Resources/music and Resources/backgrounds, and the emoji packs into
Resources/emoji, and nothing that is not one of those; the carried fonts go into Resources/fonts,
each family with its licence; the containers' key is Resources/asset.key; the software driver's
shaders the build compiled go into Resources/gpu-seed (left empty by a build on a machine where no
software driver starts)."""
import json
import os
import shutil
import subprocess
import sys


def main(cmake, build_dir, catalogue_dir):
    work = os.path.join(os.environ.get("QM_TEST_WORK_DIR", "/tmp"), "package-%d" % os.getpid())
    shutil.rmtree(work, ignore_errors=True)
    done = subprocess.run([cmake, "--install", build_dir, "--component", "resources", "--prefix", work],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("cmake --install failed:\n" + done.stdout + done.stderr)
    failures = []
    resources = os.path.join(work, "Resources")
    for folder, catalogue in (("music", "music.json"), ("backgrounds", "backgrounds.json")):
        with open(os.path.join(catalogue_dir, catalogue), encoding="utf-8") as f:
            ids = {row["id"] for row in json.load(f)}
        found = set(os.listdir(os.path.join(resources, folder)))
        wanted = {i + ".qma" for i in ids}
        if found != wanted:
            failures.append("%s: missing %s, extra %s" % (folder, sorted(wanted - found)[:5],
                                                          sorted(found - wanted)[:5]))
        for name in sorted(found & wanted):
            with open(os.path.join(resources, folder, name), "rb") as f:
                if f.read(4) != b"QMA1":
                    failures.append("%s/%s is not an asset container" % (folder, name))
    with open(os.path.join(resources, "asset.key"), encoding="ascii") as f:
        key = f.read().strip()
    if len(key) != 64 or any(c not in "0123456789abcdefABCDEF" for c in key):
        failures.append("asset.key is not 64 hex digits")
    emoji = sorted(os.listdir(os.path.join(resources, "emoji")))
    if not emoji or any(not n.endswith(".qme") for n in emoji):
        failures.append("emoji: %s" % emoji)
    fonts = os.path.join(resources, "fonts")
    families = sorted(os.listdir(fonts)) if os.path.isdir(fonts) else []
    if not families:
        failures.append("fonts: none installed")
    for family in families:
        names = [n for _, _, files in os.walk(os.path.join(fonts, family)) for n in files]
        if not any(n.endswith(".ttf") for n in names) or not any(n.startswith("LICENSE") for n in names):
            failures.append("fonts/%s: %s" % (family, sorted(names)[:5]))
    if not os.path.isdir(os.path.join(resources, "gpu-seed")):
        failures.append("gpu-seed: not installed")
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("\n".join(failures))
    print("installed the resource folder: ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
