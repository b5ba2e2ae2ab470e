#!/usr/bin/env python3
# Usage: make-zero-whisper-model.py <file>
# A Whisper model in the library's ggml file form with every weight zero: the layers of the
# smallest published size with a narrow state, enough for the library to load it and decode.
import struct
import sys

n_vocab, n_audio_ctx, n_state, n_head, n_layer, n_text_ctx, n_mels = 51864, 1500, 64, 1, 4, 448, 80
out = open(sys.argv[1], "wb")
out.write(struct.pack("<I", 0x67676D6C))
out.write(struct.pack("<11i", n_vocab, n_audio_ctx, n_state, n_head, n_layer, n_text_ctx, n_state, n_head,
                      n_layer, n_mels, 0))
out.write(struct.pack("<2i", n_mels, 201))
out.write(bytes(4 * n_mels * 201))
words = [chr(c).encode() for c in range(32, 127)]
out.write(struct.pack("<i", len(words)))
for w in words:
    out.write(struct.pack("<I", len(w)) + w)


def tensor(name, *dims):  # dims in the library's order, the fastest first
    data = name.encode()
    out.write(struct.pack("<3i", len(dims), len(data), 0))
    out.write(struct.pack("<%di" % len(dims), *dims))
    out.write(data)
    count = 1
    for d in dims:
        count *= d
    out.write(bytes(4 * count))


def block(prefix, cross):
    s = n_state
    parts = [("mlp_ln.weight", s), ("mlp_ln.bias", s), ("mlp.0.weight", s, 4 * s), ("mlp.0.bias", 4 * s),
             ("mlp.2.weight", 4 * s, s), ("mlp.2.bias", s), ("attn_ln.weight", s), ("attn_ln.bias", s),
             ("attn.query.weight", s, s), ("attn.query.bias", s), ("attn.key.weight", s, s),
             ("attn.value.weight", s, s), ("attn.value.bias", s), ("attn.out.weight", s, s), ("attn.out.bias", s)]
    if cross:
        parts += [("cross_attn_ln.weight", s), ("cross_attn_ln.bias", s), ("cross_attn.query.weight", s, s),
                  ("cross_attn.query.bias", s), ("cross_attn.key.weight", s, s), ("cross_attn.value.weight", s, s),
                  ("cross_attn.value.bias", s), ("cross_attn.out.weight", s, s), ("cross_attn.out.bias", s)]
    for name, *dims in parts:
        tensor(prefix + name, *dims)


tensor("encoder.positional_embedding", n_state, n_audio_ctx)
tensor("encoder.conv1.weight", 3, n_mels, n_state)
tensor("encoder.conv1.bias", 1, n_state)
tensor("encoder.conv2.weight", 3, n_state, n_state)
tensor("encoder.conv2.bias", 1, n_state)
tensor("encoder.ln_post.weight", n_state)
tensor("encoder.ln_post.bias", n_state)
for i in range(n_layer):
    block("encoder.blocks.%d." % i, False)
tensor("decoder.positional_embedding", n_state, n_text_ctx)
tensor("decoder.token_embedding.weight", n_state, n_vocab)
tensor("decoder.ln.weight", n_state)
tensor("decoder.ln.bias", n_state)
for i in range(n_layer):
    block("decoder.blocks.%d." % i, True)
