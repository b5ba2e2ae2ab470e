"""Lints one built-in shader module with glslangValidator: every entry point its
"// entries:" line names, with the preludes its "// preludes:" line names in front,
compiled the way the engine compiles it (one stage, a main that calls the entry)."""
import pathlib
import subprocess
import sys
import tempfile

validator, folder, name = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
body = (folder / f"{name}.glsl").read_text()


def line_after(tag):
    """The text after the tag, with the comment lines that continue it ("//   ...")."""
    lines = body.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(tag):
            text = line[len(tag):].strip()
            for more in lines[i + 1:]:
                if not more.startswith("//   "):
                    break
                text += " " + more[2:].strip()
            return text
    return ""


preludes = [(folder / f"{p}.glsl").read_text() for p in line_after("// preludes:").split()]
source = "#version 450\n" + "\n".join(preludes) + "\n" + body
failed = False
for part in line_after("// entries:").split(";"):
    words = part.split()
    if not words:
        continue
    stage, entries = words[0], words[1:]
    for entry in entries:
        with tempfile.TemporaryDirectory() as tmp:
            path = pathlib.Path(tmp) / f"{name}_{entry}.glsl"
            path.write_text(source + f"\nvoid main() {{ {entry}(); }}\n")
            macro = {"vertex": "-DQM_VERTEX", "compute": "-DQM_COMPUTE"}.get(stage, "-DQM_FRAGMENT")
            kind = {"vertex": "vert", "compute": "comp"}.get(stage, "frag")
            run = subprocess.run([validator, "--target-env", "vulkan1.3", "-S", kind, macro,
                                  str(path), "-o", str(pathlib.Path(tmp) / "out.spv")],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                failed = True
                print(f"{name} {entry}:\n{run.stdout}{run.stderr}")
            else:
                print(f"{name} {entry}: ok")
sys.exit(1 if failed else 0)
