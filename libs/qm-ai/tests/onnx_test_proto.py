# Hand-written protobuf pieces of ONNX models for the tests' tiny models, so that no ONNX
# package is needed.
import struct


def varint(n):
    out = b""
    n &= (1 << 64) - 1
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def field(number, kind, payload):
    return varint(number << 3 | kind) + payload


def number(n, value):
    return field(n, 0, varint(value))


def text(n, value):
    data = value.encode() if isinstance(value, str) else value
    return field(n, 2, varint(len(data)) + data)


def ints_tensor(name, values):  # an int64 initializer of one dimension
    return number(1, len(values)) + number(2, 7) + text(7, b"".join(varint(v) for v in values)) + text(8, name)


def float_tensor(name, value):  # a float scalar initializer
    return number(2, 1) + text(4, struct.pack("<f", value)) + text(8, name)


def attr_ints(name, values):
    return text(1, name) + b"".join(number(8, v) for v in values) + number(20, 7)


def attr_int(name, value):
    return text(1, name) + number(3, value) + number(20, 2)


def node(op, inputs, outputs, attrs=()):
    out = b"".join(text(1, i) for i in inputs) + b"".join(text(2, o) for o in outputs)
    out += text(3, outputs[0] + "_node") + text(4, op)
    return out + b"".join(text(5, a) for a in attrs)


def value_info(name, dims=None):
    tensor = number(1, 1)
    if dims is not None:
        tensor += text(2, b"".join(text(1, number(1, d)) for d in dims))
    return text(1, name) + text(2, text(1, tensor))
