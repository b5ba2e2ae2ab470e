#!/usr/bin/env python3
# Usage: make-tag-test-model.py <file> <classes> [no-input]
# A tiny ONNX classifier shaped like the picture tagger's: one input "data" [1, 3, 224, 224] and
# one output [1, classes] of logits. The logits are 10 × the mean of the red, green and blue
# planes for classes 0, 1 and 2, and 0 for every other class, so a pure red picture is class 0
# almost surely and a grey one is no class at all. With "no-input" the model takes nothing and
# answers zeros. The protobuf is written by hand so that the test needs no ONNX package.
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onnx_test_proto import *  # noqa: E402,F401,F403


def float_matrix(name, rows, columns, values):
    return number(1, rows) + number(1, columns) + number(2, 1) + text(8, name) + \
        text(9, struct.pack("<%df" % len(values), *values))


classes = int(sys.argv[2])
no_input = len(sys.argv) > 3 and sys.argv[3] == "no-input"
weights = [0.0] * (3 * classes)
for channel in range(3):
    weights[channel * classes + channel] = 10.0
if no_input:
    nodes = [node("Identity", ["zeros"], ["logits"])]
    initializers = [float_matrix("zeros", 1, classes, [0.0] * classes)]
    inputs = []
else:
    nodes = [node("ReduceMean", ["data"], ["means"], [attr_ints("axes", [2, 3]), attr_int("keepdims", 0)]),
             node("MatMul", ["means", "weights"], ["logits"])]
    initializers = [float_matrix("weights", 3, classes, weights)]
    inputs = [value_info("data", [1, 3, 224, 224])]
graph = b"".join(text(1, n) for n in nodes) + text(2, "tags")
graph += b"".join(text(5, t) for t in initializers)
graph += b"".join(text(11, i) for i in inputs)
graph += text(12, value_info("logits"))
model = number(1, 8) + text(2, "quillmont-test") + text(7, graph) + text(8, number(2, 13))
with open(sys.argv[1], "wb") as out:
    out.write(model)
