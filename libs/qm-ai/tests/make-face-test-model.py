#!/usr/bin/env python3
# Usage: make-face-test-model.py <file>
# A tiny ONNX model with the face detector's input and outputs: input "input" [1, 3, 640, 640];
# for each stride s of 8, 16 and 32, "cls_s" and "obj_s" ([1, A, 1]) are the mean of plane 0
# (the blue plane) over each s × s cell divided by 255, and "bbox_s" ([1, A, 4]) is zero. So a
# pure blue square filling one 32 × 32 cell is a "face" of that cell (score 1, box 32 wide
# centred on the cell's top-left corner), and a red one is nothing.
# The protobuf is written by hand so that the test needs no ONNX package.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onnx_test_proto import *  # noqa: E402,F401,F403

nodes = [node("Slice", ["input", "zero", "one", "one"], ["blue"])]
initializers = [ints_tensor("zero", [0]), ints_tensor("one", [1]), ints_tensor("rows", [1, -1, 1]),
                float_tensor("by255", 1.0 / 255.0), float_tensor("nothing", 0.0)]
outputs = []
for s in (8, 16, 32):
    nodes.append(node("AveragePool", ["blue"], ["pool_%d" % s], [attr_ints("kernel_shape", [s, s]),
                                                                 attr_ints("strides", [s, s])]))
    nodes.append(node("Mul", ["pool_%d" % s, "by255"], ["share_%d" % s]))
    nodes.append(node("Reshape", ["share_%d" % s, "rows"], ["cls_%d" % s]))
    nodes.append(node("Identity", ["cls_%d" % s], ["obj_%d" % s]))
    nodes.append(node("Mul", ["cls_%d" % s, "nothing"], ["zero_%d" % s]))
    nodes.append(node("Concat", ["zero_%d" % s] * 4, ["bbox_%d" % s], [attr_int("axis", 2)]))
    outputs += ["cls_%d" % s, "obj_%d" % s, "bbox_%d" % s]

graph = b"".join(text(1, n) for n in nodes) + text(2, "faces")
graph += b"".join(text(5, t) for t in initializers)
graph += text(11, value_info("input", [1, 3, 640, 640]))
graph += b"".join(text(12, value_info(o)) for o in outputs)
model = number(1, 8) + text(2, "quillmont-test") + text(7, graph) + text(8, number(2, 13))
with open(sys.argv[1], "wb") as out:
    out.write(model)
