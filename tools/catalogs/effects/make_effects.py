#!/usr/bin/env python3
"""Makes the built-in clip effects and transition effects
(libs/qm-core/catalog/data/effects/<key>.qmeffect and <key>.qmtransition).

Every effect is a small stack of effect-graph layers: the clip's own picture (or the two pictures
of a cut) with filters, and drawn layers over it (gradients, noise, shapes, particles, film
looks, reveal edges). The tables below name each effect by its key and say what it stacks; the
helpers write the JSON form the effect files use. Progress runs from 0 to 1 over the effect's
run; a clip effect with a cycle repeats its keyed values every cycle.

  make_effects.py OUT_DIR          writes the files (and removes stale ones)
  make_effects.py --check OUT_DIR  re-makes them and fails when OUT_DIR differs
"""

import json
import pathlib
import sys
import uuid

NAMESPACE = uuid.UUID("6f1c4a52-2d8e-4b71-9a3c-5e0d7b2f8c14")

# ---- values ----


def v(x):
    return {"value": float(x)}


def keys(*pairs, ease="ease_in_out", cycle=False):
    """Keyed value: pairs of (progress, value)."""
    out = {"value": float(pairs[0][1]),
           "keys": [{"at": float(a), "value": float(b), "ease": ease} for a, b in pairs]}
    if cycle:
        out["cycle"] = True
    return out


def ramp(a, b, ease="linear"):
    return keys((0, a), (1, b), ease=ease)


def pulse(low, high, ease="ease_in_out"):
    """Low, high, low across one cycle."""
    return keys((0, low), (0.5, high), (1, low), ease=ease, cycle=True)


def flicker(*levels):
    """Steps through the levels, one hold each, across a cycle."""
    n = len(levels)
    return {"value": float(levels[0]), "cycle": True,
            "keys": [{"at": round(i / n, 4), "value": float(x), "ease": "hold"}
                     for i, x in enumerate(levels)] + [
                         {"at": 1.0, "value": float(levels[0]), "ease": "hold"}]}


def num(x):
    return x if isinstance(x, dict) else v(x)


# ---- filters ----


def blur(radius=8):
    return {"type": "blur", "radius": num(radius)}


def dblur(angle=0, length=40):
    return {"type": "directional_blur", "angle": num(angle), "length": num(length)}


def rblur(amount=0.2, x=0.5, y=0.5, spin=False):
    return {"type": "radial_blur", "x": num(x), "y": num(y), "amount": num(amount), "spin": spin}


def glow(threshold=0.6, radius=24, intensity=1, color="#FFFFFF"):
    return {"type": "glow", "threshold": num(threshold), "radius": num(radius),
            "intensity": num(intensity), "color": color}


def edge_glow(width=8, intensity=1, color="#FF7A1A", inside=False):
    return {"type": "edge_glow", "width": num(width), "intensity": num(intensity),
            "color": color, "inside": inside}


def displace(amount=24, scale=160, evolution=0, map_="noise"):
    return {"type": "displace", "map": map_, "amount": num(amount), "scale": num(scale),
            "evolution": num(evolution)}


def warp(kind, amount=0.2, x=0.5, y=0.5, radius=0.5, frequency=6, phase=0):
    return {"type": "warp", "warp": kind, "amount": num(amount), "x": num(x), "y": num(y),
            "radius": num(radius), "frequency": num(frequency), "phase": num(phase)}


def levels(black=0, white=1, gamma=1):
    return {"type": "levels", "black": num(black), "white": num(white), "gamma": num(gamma)}


def sweep(black, white):
    """A threshold band that sweeps through the picture's levels: `black` and `white` are ramps
    with the same key times and eases, and may run past 0-1 (a band that starts below every level
    and ends above them all). Levels keep to 0-1, so the picture is shifted by a colour filter's
    brightness and the band held still: (x - black) / (white - black) is
    (x + lift - low) / (white - black) with lift = low - black. low is the least that keeps the
    lift at -1 or more."""
    b_keys, w_keys = black["keys"], white["keys"]
    assert [(k["at"], k["ease"]) for k in b_keys] == [(k["at"], k["ease"]) for k in w_keys]
    low = round(max(0.0, max(k["value"] for k in b_keys) - 1), 6)
    lift = {"value": round(low - black["value"], 6),
            "keys": [dict(k, value=round(low - k["value"], 6)) for k in b_keys]}
    top = {"value": round(low + white["value"] - black["value"], 6),
           "keys": [dict(w, value=round(low + w["value"] - b["value"], 6))
                    for b, w in zip(b_keys, w_keys)]}
    for x in [lift["value"]] + [k["value"] for k in lift["keys"]]:
        assert -1 <= x <= 1, "the band moves too far for one shift"
    for x in [top["value"]] + [k["value"] for k in top["keys"]]:
        assert low < x <= 1, "the band is too wide"
    return [color(brightness=lift), levels(low, top)]


def color(brightness=0, contrast=1, saturation=1, hue=0, tint="#FFFFFF", tint_amount=0,
          invert=False):
    return {"type": "color", "brightness": num(brightness), "contrast": num(contrast),
            "saturation": num(saturation), "hue": num(hue), "tint": tint,
            "tint_amount": num(tint_amount), "invert": invert}


def chroma(amount=8, angle=0):
    return {"type": "chroma", "amount": num(amount), "angle": num(angle)}


def sharpen(amount=1, radius=2):
    return {"type": "sharpen", "amount": num(amount), "radius": num(radius)}


def pixelate(size=24, mix=1):
    return {"type": "pixelate", "size": num(size), "mix": num(mix)}


def grain(amount=0.2, size=1.5):
    return {"type": "grain", "amount": num(amount), "size": num(size)}


# ---- layers ----


class Stack:
    """Numbers the layers of one effect."""

    def __init__(self):
        self.layers = []

    def add(self, kind, name, filters=(), opacity=None, blend=None, transform=None, matte=None,
            span=None, **fields):
        layer = {"id": f"{kind}{len(self.layers) + 1}", "name": name}
        if span:
            layer["from"], layer["to"] = span
        if transform:
            layer["transform"] = {k: num(x) for k, x in transform.items()}
        if opacity is not None:
            layer["opacity"] = num(opacity)
        if blend:
            layer["blend"] = blend
        if matte:
            layer["matte"] = {"layer": matte[0], "mode": matte[1]}
        if filters:
            layer["filters"] = list(filters)
        layer["type"] = kind
        layer.update(fields)
        self.layers.append(layer)
        return layer["id"]


def group(s, build, name="Group", **kw):
    """A group of layers made by `build` on a stack of their own, drawn as one layer."""
    inner = Stack()
    build(inner)
    for layer in inner.layers:
        layer["id"] = f"g{len(s.layers) + 1}_" + layer["id"]
    return s.add("group", name, layers=inner.layers, **kw)


def outlines(s, colour, width=0.0025, clip="this", glow_radius=10, name="Outlines", **kw):
    """The picture's edges as lines of `colour` on black: the picture less a copy of itself moved
    a little, made grey, lifted and tinted."""
    def build(g):
        picture(g, clip=clip, name="Picture")
        picture(g, clip=clip, name="Moved", blend="difference",
                transform={"x": width, "y": width})
        adjust(g, [color(saturation=0), levels(0.02, 0.25), color(tint=colour, tint_amount=1),
                   glow(0.3, glow_radius, 1.2, colour)], name="Lines")
    return group(s, build, name, **kw)


def picture(s, filters=(), clip="this", name="Picture", offset=0, **kw):
    fields = {"clip": clip}
    if offset:
        fields["offset"] = int(offset)
    return s.add("clip", name, filters, **kw, **fields)


def adjust(s, filters, name="Adjust", **kw):
    return s.add("adjust", name, filters, **kw)


def solid(s, colour, name="Colour", **kw):
    return s.add("solid", name, color=colour, **kw)


def gradient(s, stops, shape="linear", a=(0, 0.5), b=(1, 0.5), name="Gradient", offset=0,
             repeat=False, **kw):
    return s.add("gradient", name, shape=shape, x0=num(a[0]), y0=num(a[1]), x1=num(b[0]),
                 y1=num(b[1]),
                 stops=[{"at": float(at), "color": c, "alpha": float(al)} for at, c, al in stops],
                 offset=num(offset), repeat=repeat, **kw)


def noise(s, kind="fbm", scale=240, detail=4, evolution=0, contrast=1, brightness=0, seed=0,
          colour=False, offset=(0, 0), name="Noise", **kw):
    return s.add("noise", name, noise=kind, scale=num(scale), detail=detail,
                 evolution=num(evolution), offset_x=num(offset[0]), offset_y=num(offset[1]),
                 contrast=num(contrast), brightness=num(brightness), seed=seed, color=colour,
                 **kw)


def shape(s, kind="rect", w=400, h=400, fill="#FFFFFF", fill_opacity=1, stroke_width=0,
          stroke="#FFFFFF", roundness=0, sides=5, inner=0.5, feather=1, name="Shape", **kw):
    return s.add("shape", name, shape=kind, width=num(w), height=num(h), roundness=num(roundness),
                 sides=sides, inner=num(inner), fill=fill, fill_opacity=num(fill_opacity),
                 stroke_width=num(stroke_width), stroke=stroke, feather=num(feather), **kw)


def particles(s, rate=30, life=1.6, area="ellipse", width=0.3, height=0.4, direction=-90,
              spread=40, speed=0.12, gravity=0, turbulence=0.015, size=26, size_end=0.4,
              fade_in=0.15, fade_out=0.45, colour="#FFFFFF", colour2=None, tip="glint", spin=0,
              twinkle=0, seed=1, name="Particles", **kw):
    fields = dict(rate=float(rate), life=float(life), area=area, width=float(width),
                  height=float(height), direction=float(direction), spread=float(spread),
                  speed=float(speed), gravity=float(gravity), turbulence=float(turbulence),
                  size=num(size), size_end=float(size_end), fade_in=float(fade_in),
                  fade_out=float(fade_out), color=colour)
    if colour2:
        fields["color2"] = colour2
    fields.update(tip=tip, spin=float(spin), twinkle=float(twinkle), seed=seed)
    return s.add("particles", name, **kw, **fields)


def film(s, look, variant=0, progress=None, amount=1, name="Film", **kw):
    return s.add("film", name, look=look, variant=variant,
                 progress=progress if progress is not None else ramp(0, 1), amount=num(amount),
                 **kw)


def edge(s, kind="wipe", amount=None, angle=0, feather=1, flip=False, look=None, variant=0,
         name="Edge", **kw):
    fields = dict(shape=kind, amount=amount if amount is not None else ramp(0, 1, "ease_in_out"),
                  angle=num(angle), feather=num(feather), flip=flip)
    if look:
        fields["look"] = look
        fields["variant"] = variant
    return s.add("edge", name, **kw, **fields)


# ---- clip effects ----

# Each maker fills a stack for one clip effect and gives its settings: (span, seconds, cycle in
# seconds or None, controls).
CLIP_EFFECTS = []


def clip_effect(key, name, seconds=2.0, cycle=None, span="whole", controls=(), variants=()):
    def wrap(fn):
        CLIP_EFFECTS.append((key, name, seconds, cycle, span, controls, variants, fn))
        return fn
    return wrap


def strength_control(default=1.0):
    return {"id": "strength", "label": "Strength", "kind": "number", "min": 0.0, "max": 2.0,
            "default": float(default)}


@clip_effect("zoom-blur", "Zoom blur", cycle=1.2)
def _(s):
    picture(s, [rblur(pulse(0.05, 0.35))])


@clip_effect("spin-blur", "Spin blur", cycle=1.2)
def _(s):
    picture(s, [rblur(pulse(0.04, 0.3), spin=True)])


@clip_effect("twirl", "Twirl", cycle=2.0)
def _(s):
    picture(s, [warp("twirl", pulse(0.2, 1.6), radius=0.6)])


@clip_effect("chromatic-aberration", "Chromatic aberration", cycle=1.0)
def _(s):
    picture(s, [chroma(pulse(6, 18), angle=0)])


@clip_effect("halation", "Halation")
def _(s):
    picture(s, [glow(0.55, 30, 1.2, "#FF5A2A")])
    adjust(s, [color(contrast=1.05, tint="#FFB08A", tint_amount=0.08)])


@clip_effect("diffusion", "Diffusion")
def _(s):
    picture(s)
    picture(s, [blur(18)], name="Bloom", opacity=0.45, blend="screen")


@clip_effect("light-rays", "Light rays", cycle=3.0)
def _(s):
    picture(s)
    picture(s, [levels(0.55, 1.0), rblur(0.45, x=0.7, y=0.25)], name="Rays",
            opacity=pulse(0.6, 0.9), blend="screen")


@clip_effect("impact-shake", "Impact shake", seconds=0.6, span="length", cycle=0.3)
def _(s):
    picture(s, [dblur(90, flicker(0, 18, 6, 0))],
            transform={"x": flicker(0, 0.03, -0.025, 0.012), "y": flicker(0, -0.02, 0.025, -0.01),
                       "scale": 1.06})


@clip_effect("glitch-shake", "Glitch shake", cycle=0.5)
def _(s):
    picture(s, [chroma(flicker(0, 14, 4, 22, 0)), displace(flicker(0, 30, 0, 12), 60, ramp(0, 8))],
            transform={"x": flicker(0, 0.02, -0.015, 0, 0.01), "scale": 1.04})


@clip_effect("phantom-zoom", "Phantom zoom", cycle=1.0)
def _(s):
    picture(s)
    picture(s, name="Phantom", opacity=pulse(0.0, 0.5), blend="screen",
            transform={"scale": pulse(1.0, 1.25)})


@clip_effect("film-gate", "Film gate", cycle=2.0)
def _(s):
    picture(s, [grain(0.25, 1.6), color(contrast=1.08, saturation=0.85, tint="#FFE3B0",
                                        tint_amount=0.12)])
    gradient(s, [(0, "#000000", 0), (0.7, "#000000", 0.15), (1, "#000000", 0.8)], shape="radial",
             a=(0.5, 0.5), b=(1.0, 1.0), name="Gate")
    film(s, "dust_flicker", progress=keys((0, 0), (1, 1), ease="linear", cycle=True))


@clip_effect("neon-outline", "Neon outline", cycle=1.5)
def _(s):
    picture(s, [color(brightness=-0.55, saturation=0.6)])
    outlines(s, "#19F5FF", glow_radius=pulse(8, 18), blend="screen")


@clip_effect("freeze-clones", "Freeze clones")
def _(s):
    picture(s, offset=-900000, hold=0.2, name="Clone 1", opacity=0.45,
            transform={"x": -0.2, "scale": 0.9})
    picture(s, offset=-450000, hold=0.5, name="Clone 2", opacity=0.6,
            transform={"x": 0.2, "scale": 0.9})
    picture(s, name="Picture", transform={"scale": 0.92})


@clip_effect("sparkle-aura", "Sparkle aura")
def _(s):
    picture(s)
    particles(s, rate=140, life=1.4, area="ring", width=0.6, height=0.75, speed=0.04, size=48,
              colour="#FFF6C8", colour2="#FFD54A", tip="glint", twinkle=0.8, seed=7,
              blend="screen")


@clip_effect("lens-flare", "Lens flare")
def _(s):
    picture(s)
    film(s, "lens_flare", progress=ramp(0, 1), blend="screen")


@clip_effect("lens-warp", "Lens warp", cycle=2.0)
def _(s):
    picture(s, [warp("bulge", pulse(-0.3, 0.4), radius=0.8)])


@clip_effect("warp", "Warp", cycle=2.0)
def _(s):
    picture(s, [warp("wave", 0.04, frequency=5, phase=ramp(0, 6.283))])


@clip_effect("kaleidoscope", "Kaleidoscope")
def _(s):
    picture(s, [warp("polar", 1.0), warp("twirl", ramp(0.3, 1.2), radius=0.8)])
    picture(s, name="Mirror", opacity=0.5, blend="lighten",
            transform={"scale_x": -1, "rotation": ramp(0, 60)})


@clip_effect("mirror", "Mirror")
def _(s):
    picture(s, name="Left", matte=None)
    shape(s, "rect", 960, 1080, name="Right half", transform={"x": 0.25})
    picture(s, name="Mirrored", transform={"scale_x": -1}, matte=("shape2", "alpha"))


@clip_effect("comic", "Comic")
def _(s):
    picture(s, [color(contrast=1.6, saturation=1.6), pixelate(3, 0.6)])
    outlines(s, "#FFFFFF", 0.002, glow_radius=1, name="Ink", blend="multiply",
             filters=[color(invert=True)])


@clip_effect("sketch", "Sketch")
def _(s):
    solid(s, "#F6F1E6", name="Paper")
    picture(s, [color(saturation=0, contrast=2.2, invert=True), edge_glow(2, 1.2, "#FFFFFF"),
                color(invert=True)], name="Lines", blend="multiply")
    noise(s, "value", 3, 1, contrast=0.3, name="Tooth", opacity=0.15, blend="multiply")


@clip_effect("oil-paint", "Oil paint")
def _(s):
    picture(s, [displace(10, 18, 0), blur(2), color(saturation=1.3, contrast=1.15), sharpen(1.5, 3)])


@clip_effect("anaglyph", "Anaglyph")
def _(s):
    picture(s, [color(saturation=0.3)], name="Picture")
    picture(s, [color(saturation=0), color(tint="#FF2020", tint_amount=1.0)], name="Red",
            blend="multiply", transform={"x": -0.012, "scale": 1.03})
    picture(s, [color(saturation=0), color(tint="#20FFFF", tint_amount=1.0)], name="Cyan",
            blend="screen", opacity=0.6, transform={"x": 0.012, "scale": 1.03})


@clip_effect("digital-glitch", "Digital glitch", cycle=0.8)
def _(s):
    picture(s, [displace(flicker(0, 40, 0, 0, 80, 0), 40, flicker(0, 3, 7, 11, 5, 2)),
                chroma(flicker(0, 20, 0, 8, 30, 0)), pixelate(flicker(1, 1, 16, 1, 1, 1), 1)])


@clip_effect("echo-trail", "Echo trail")
def _(s):
    picture(s, offset=-400000, name="Echo 2", opacity=0.3)
    picture(s, offset=-200000, name="Echo 1", opacity=0.5, blend="lighten")
    picture(s, name="Picture", opacity=0.85, blend="lighten")


@clip_effect("handheld", "Handheld", cycle=3.0)
def _(s):
    picture(s, transform={"scale": 1.08,
                          "x": keys((0, 0), (0.3, 0.012), (0.6, -0.01), (1, 0), cycle=True),
                          "y": keys((0, 0), (0.25, -0.01), (0.7, 0.012), (1, 0), cycle=True),
                          "rotation": keys((0, 0), (0.4, 0.6), (0.8, -0.5), (1, 0), cycle=True)})


@clip_effect("dolly-zoom", "Dolly zoom", seconds=2.0)
def _(s):
    picture(s, [warp("bulge", ramp(0, -0.45), radius=0.9)], transform={"scale": ramp(1, 1.3)})


@clip_effect("bloom", "Bloom")
def _(s):
    picture(s, [glow(0.5, 36, 1.4, "#FFF2DC")])


@clip_effect("crisp", "Crisp")
def _(s):
    picture(s, [sharpen(1.6, 1.5), color(contrast=1.12, saturation=1.1)])


@clip_effect("retouch", "Retouch", controls=(
        strength_control(0.6),
        {"id": "tone", "label": "Tone", "kind": "number", "min": 0.0, "max": 1.0, "default": 0.5},
        {"id": "eyes", "label": "Eyes", "kind": "number", "min": 0.0, "max": 1.0, "default": 0.0}))
def _(s):
    picture(s)
    picture(s, [blur(6), color(brightness=0.03, tint="#FFD9C2", tint_amount=0.1)], name="Smooth",
            opacity={"value": 0.6, "control": {"id": "strength", "mode": "multiply"}})
    adjust(s, [sharpen({"value": 0.8, "control": {"id": "eyes", "mode": "multiply"}}, 1.2)],
           name="Eyes")


@clip_effect("pixelate", "Pixelate")
def _(s):
    picture(s, [pixelate(28)])


@clip_effect("camera-flash", "Camera flash", seconds=0.5, span="length")
def _(s):
    picture(s)
    solid(s, "#FFFFFF", name="Flash", opacity=keys((0, 0), (0.08, 1), (1, 0), ease="ease_out"))


@clip_effect("strobe", "Strobe", cycle=0.25)
def _(s):
    picture(s)
    solid(s, "#FFFFFF", name="Strobe", opacity=flicker(0.85, 0.1, 0.6, 0.1))


@clip_effect("subject-flash", "Subject flash", cycle=0.6)
def _(s):
    picture(s, [color(brightness=flicker(0.5, 0, 0, 0.3, 0, 0), contrast=1.1)])


@clip_effect("shine", "Shine", cycle=2.0)
def _(s):
    picture(s)
    gradient(s, [(0, "#FFFFFF", 0), (0.5, "#FFFFFF", 0.7), (1, "#FFFFFF", 0)], a=(0.4, 0.4),
             b=(0.6, 0.6), name="Sheen", blend="screen",
             transform={"x": keys((0, -0.7), (1, 0.7), ease="linear", cycle=True)})


@clip_effect("glint", "Glint")
def _(s):
    picture(s)
    particles(s, rate=24, life=0.9, area="rect", width=0.8, height=0.7, speed=0, size=120,
              size_end=0.3, fade_in=0.3, fade_out=0.5, tip="glint", spin=90, seed=3,
              blend="screen")


@clip_effect("lightning", "Lightning", cycle=1.2)
def _(s):
    picture(s, [color(brightness=flicker(-0.1, 0.45, -0.1, 0.25, -0.1, -0.1, -0.1, -0.1),
                      saturation=0.7, tint="#9CB8FF", tint_amount=0.15)])
    noise(s, "ridged", 180, 5, evolution=ramp(0, 30), contrast=3.5, brightness=-0.6,
          name="Bolts", blend="add", opacity=flicker(0, 1, 0, 0.7, 0, 0, 0, 0),
          filters=[color(tint="#9CC8FF", tint_amount=0.8)])


@clip_effect("sand-away", "Sand away", seconds=2.0, span="outro")
def _(s):
    noise(s, "value", 6, 1, contrast=1.0, name="Grains")
    picture(s, [displace(ramp(0, 60), 40)], matte=("noise1", "luma"),
            opacity=ramp(1, 0, "ease_in"))
    particles(s, rate=200, life=1.2, area="rect", width=0.9, height=0.9, direction=-20,
              spread=30, speed=0.2, gravity=-0.05, size=6, colour="#E8C79A", tip="spray",
              seed=11)


@clip_effect("subject-shine", "Subject shine", cycle=2.5)
def _(s):
    picture(s, [glow(0.7, 18, pulse(0.6, 1.6), "#FFFFFF")])


@clip_effect("rim-light", "Rim light")
def _(s):
    picture(s, [color(brightness=-0.08)])
    picture(s, [levels(0.55, 1.0), blur(6), color(tint="#FFC978", tint_amount=0.7)],
            name="Rim", blend="screen", transform={"x": -0.006, "y": -0.006})


@clip_effect("paper-cutout", "Paper cut-out")
def _(s):
    solid(s, "#F3E9D8", name="Paper")
    shape(s, "rect", 1700, 940, fill="#000000", fill_opacity=0.35, feather=30, name="Shadow",
          transform={"x": 0.01, "y": 0.015})
    picture(s, [color(contrast=1.1, saturation=1.2), pixelate(2, 0.5)],
            transform={"scale": 0.86, "rotation": -1.5})


@clip_effect("sticker-pop", "Sticker pop", seconds=1.0, span="intro")
def _(s):
    shape(s, "rect", 1800, 1000, roundness=40, fill="#FFFFFF", name="Border",
          transform={"scale": keys((0, 0.3), (0.6, 0.92), (1, 0.86), ease="back_out")})
    picture(s, transform={"scale": keys((0, 0.3), (0.6, 0.88), (1, 0.82), ease="back_out")})


@clip_effect("energy-aura", "Energy aura", cycle=1.5)
def _(s):
    picture(s, [color(brightness=-0.15)])
    outlines(s, "#7CF8FF", 0.004, glow_radius=pulse(14, 30), name="Aura", blend="screen",
             filters=[displace(10, 80, ramp(0, 12))])


@clip_effect("scribble-outline", "Scribble outline", cycle=0.4)
def _(s):
    picture(s)
    outlines(s, "#FFFFFF", 0.003, glow_radius=2, name="Scribble", blend="screen",
             filters=[displace(flicker(8, 14, 6), 30, flicker(0, 5, 9))])


@clip_effect("colour-pop", "Colour pop")
def _(s):
    picture(s, [color(saturation=0)], name="Grey")
    shape(s, "ellipse", 800, 800, feather=80, name="Spot")
    picture(s, [color(saturation=1.4)], name="Colour", matte=("shape2", "alpha"))


@clip_effect("portrait-blur", "Portrait blur")
def _(s):
    picture(s, [blur(22)], name="Background")
    shape(s, "ellipse", 900, 1100, feather=140, name="Focus")
    picture(s, name="Sharp", matte=("shape2", "alpha"))


@clip_effect("zoom-pulse", "Zoom pulse", cycle=0.5)
def _(s):
    picture(s, transform={"scale": keys((0, 1), (0.15, 1.08), (1, 1), ease="ease_out",
                                        cycle=True)})


@clip_effect("beat-flash", "Beat flash", cycle=0.5)
def _(s):
    picture(s)
    solid(s, "#FFFFFF", name="Flash", blend="screen",
          opacity=keys((0, 0.7), (1, 0.08), ease="ease_out", cycle=True))


@clip_effect("double-exposure", "Double exposure")
def _(s):
    picture(s, [color(saturation=0.2, contrast=1.2)])
    picture(s, [blur(4), color(tint="#3FA9FF", tint_amount=0.5)], name="Exposure",
            offset=-1000000, opacity=0.6, blend="screen", transform={"scale": 1.3, "x": 0.08})


@clip_effect("glitter", "Glitter")
def _(s):
    picture(s)
    # 600 glints a second, in two layers: one layer draws at most 400 a second.
    for seed in (5, 6):
        particles(s, rate=300, life=1.5, area="rect", width=1.0, height=1.0, speed=0.01, size=26,
                  size_end=1, fade_in=0.4, fade_out=0.4, colour="#FFFFFF", colour2="#FFD86B",
                  tip="glint", twinkle=1, seed=seed, blend="screen")


@clip_effect("old-tv", "Old TV", cycle=0.2)
def _(s):
    picture(s, [color(saturation=0.5, contrast=1.2), warp("bulge", 0.15, radius=1.0),
                blur(1.2)])
    gradient(s, [(0, "#000000", 0.35), (0.5, "#000000", 0)], a=(0, 0), b=(0, 0.006),
             repeat=True, name="Scanlines", blend="multiply")
    noise(s, "value", 2, 1, evolution=ramp(0, 20), name="Snow", opacity=0.12, blend="screen")
    gradient(s, [(0, "#000000", 0), (0.75, "#000000", 0.25), (1, "#000000", 0.9)],
             shape="radial", a=(0.5, 0.5), b=(1, 1), name="Tube")


@clip_effect("pixel-melt", "Pixel melt", cycle=2.0)
def _(s):
    picture(s, [displace(pulse(0, 60), 30, ramp(0, 6)), pixelate(pulse(4, 20), 0.8)])


@clip_effect("crt-screen", "CRT screen")
def _(s):
    picture(s, [warp("bulge", 0.2, radius=1.0), chroma(3), glow(0.7, 10, 0.7)])
    gradient(s, [(0, "#000000", 0.45), (0.5, "#000000", 0)], a=(0, 0), b=(0, 0.005),
             repeat=True, name="Scanlines", blend="multiply")
    gradient(s, [(0, "#FF0000", 0.15), (0.33, "#00FF00", 0.15), (0.66, "#0000FF", 0.15),
                 (1, "#FF0000", 0.15)], a=(0, 0), b=(0.004, 0), repeat=True, name="Mask",
             blend="multiply")


@clip_effect("double-vision", "Double vision", cycle=2.0)
def _(s):
    picture(s)
    picture(s, name="Ghost", opacity=0.5, transform={"x": pulse(0.0, 0.04)})


@clip_effect("engraving", "Engraving")
def _(s):
    solid(s, "#F4EEDF", name="Paper")
    picture(s, [color(saturation=0, contrast=1.8)], name="Tone", blend="multiply")
    gradient(s, [(0, "#2A2118", 0.7), (0.5, "#2A2118", 0)], a=(0, 0), b=(0.006, 0.006),
             repeat=True, name="Hatching", blend="screen", opacity=0.5)


@clip_effect("film-burn", "Film burn", seconds=2.0, span="outro")
def _(s):
    picture(s)
    film(s, "film_burn", progress=ramp(0, 1))
    burn_colour(s, "#FF7A1A", ramp(0, 0.75))


@clip_effect("fog", "Fog")
def _(s):
    picture(s, [color(contrast=0.85)])
    noise(s, "fbm", 520, 5, evolution=ramp(0, 3), offset=(ramp(0, 0.3), 0), brightness=0.1,
          name="Fog", opacity=0.55, blend="screen")


@clip_effect("frosted-glass", "Frosted glass")
def _(s):
    picture(s, [displace(14, 8), blur(10), color(brightness=0.08)])


@clip_effect("glass-blocks", "Glass blocks")
def _(s):
    picture(s, [pixelate(90, 0.35), warp("ripple", 0.03, frequency=18)])


@clip_effect("halftone", "Halftone")
def _(s):
    solid(s, "#FFFFFF", name="Paper")
    picture(s, [color(saturation=0, contrast=1.4), pixelate(12)], name="Cells",
            blend="multiply")
    picture(s, name="Colour", opacity=0.35, blend="multiply")


@clip_effect("heat-haze", "Heat haze")
def _(s):
    picture(s, [displace(10, 60, ramp(0, 20))])


@clip_effect("hologram", "Hologram", cycle=1.5)
def _(s):
    solid(s, "#02131A", name="Dark")
    picture(s, [color(saturation=0, tint="#3FF3FF", tint_amount=0.8), glow(0.5, 16, 1.0,
                                                                             "#3FF3FF"),
                chroma(4)], name="Light", opacity=pulse(0.65, 0.9), blend="screen")
    gradient(s, [(0, "#FFFFFF", 0.25), (0.5, "#FFFFFF", 0)], a=(0, 0), b=(0, 0.01), repeat=True,
             offset=ramp(0, 1), name="Lines", blend="screen")


@clip_effect("infinite-frames", "Infinite frames")
def _(s):
    picture(s, name="Far", transform={"scale": 0.45}, opacity=0.9)
    picture(s, name="Middle", transform={"scale": 0.67}, opacity=0.9)
    picture(s, name="Near", transform={"scale": 0.86})


@clip_effect("jelly", "Jelly", cycle=1.2)
def _(s):
    picture(s, [warp("wave", pulse(0.0, 0.05), frequency=3, phase=ramp(0, 6.283))],
            transform={"scale_x": pulse(1.0, 1.05), "scale_y": pulse(1.0, 0.95)})


@clip_effect("led-wall", "LED wall")
def _(s):
    solid(s, "#000000", name="Black")
    picture(s, [pixelate(14), color(saturation=1.3, brightness=0.1)], name="Leds")
    gradient(s, [(0, "#000000", 0.8), (0.55, "#000000", 0)], a=(0, 0), b=(0.0065, 0.0065),
             shape="diamond", repeat=True, name="Gaps", blend="multiply")


@clip_effect("lens-dirt", "Lens dirt")
def _(s):
    picture(s, [glow(0.65, 28, 0.8)])
    noise(s, "cellular", 220, 3, contrast=2.5, brightness=-0.5, seed=4, name="Dirt",
          opacity=0.35, blend="screen")


@clip_effect("light-flicker", "Light flicker", cycle=0.7)
def _(s):
    picture(s, [color(brightness=flicker(-0.12, -0.3, 0.1, -0.45, -0.15, -0.25))])


@clip_effect("multi-screen", "Multi screen")
def _(s):
    for i, (x, y) in enumerate([(-0.25, -0.25), (0.25, -0.25), (-0.25, 0.25), (0.25, 0.25)]):
        picture(s, name=f"Screen {i + 1}", offset=-150000 * i,
                transform={"scale": 0.49, "x": x, "y": y})


@clip_effect("night-vision", "Night vision", cycle=0.3)
def _(s):
    picture(s, [color(saturation=0, brightness=0.15, contrast=1.4, tint="#3CFF5A",
                      tint_amount=1.0), grain(0.35, 1.2), glow(0.6, 12)])
    gradient(s, [(0, "#000000", 0), (0.7, "#000000", 0.3), (1, "#000000", 1)], shape="radial",
             a=(0.5, 0.5), b=(0.95, 0.95), name="Scope")


@clip_effect("old-film", "Old film", cycle=1.0)
def _(s):
    picture(s, [color(saturation=0.2, contrast=1.15, tint="#D9B57A", tint_amount=0.35),
                grain(0.35, 2)],
            transform={"y": flicker(0, 0.004, -0.003, 0, 0.002)})
    film(s, "dust_flicker", progress=keys((0, 0), (1, 1), ease="linear", cycle=True))


@clip_effect("prism-ghosts", "Prism ghosts", cycle=2.0)
def _(s):
    picture(s)
    picture(s, [color(tint="#FF2A6D", tint_amount=1)], name="Red ghost", opacity=0.4,
            blend="screen", transform={"x": pulse(0, -0.04), "scale": 1.04})
    picture(s, [color(tint="#2AD5FF", tint_amount=1)], name="Blue ghost", opacity=0.4,
            blend="screen", transform={"x": pulse(0, 0.04), "scale": 1.04})


@clip_effect("rain-on-glass", "Rain on glass")
def _(s):
    picture(s, [blur(6)], name="Blurred")
    noise(s, "cellular", 70, 1, contrast=4, brightness=-0.3, seed=9, name="Drops",
          offset=(0, ramp(0, -0.4)))
    picture(s, [displace(20, 70, 0, "noise2")], name="Through the drops",
            matte=("noise2", "luma"))


@clip_effect("rain-snow", "Rain & snow", variants=(("Snow", [
        ("/stack/1/tip", "round"), ("/stack/1/gravity", 0.05), ("/stack/1/speed", 0.08),
        ("/stack/1/size", {"value": 9.0})]),))
def _(s):
    picture(s, [color(brightness=-0.08, saturation=0.85)])
    particles(s, rate=260, life=1.0, area="rect", width=1.3, height=0.1, direction=100,
              spread=4, speed=1.3, gravity=0.6, size=4, size_end=1, fade_in=0.05,
              fade_out=0.2, colour="#DCE8FF", tip="hard", seed=13, opacity=0.7,
              transform={"y": -0.55})


@clip_effect("reeded-glass", "Reeded glass")
def _(s):
    picture(s, [warp("wave", 0.02, frequency=40)])
    gradient(s, [(0, "#FFFFFF", 0.12), (0.5, "#000000", 0.12), (1, "#FFFFFF", 0.12)], a=(0, 0),
             b=(0.025, 0), repeat=True, name="Reeds", blend="overlay")


@clip_effect("scanner", "Scanner", cycle=2.0)
def _(s):
    picture(s)
    gradient(s, [(0, "#39FF88", 0), (0.8, "#39FF88", 0.45), (0.9, "#FFFFFF", 1),
                 (1, "#FFFFFF", 0)], a=(0, 0.42), b=(0, 0.58), name="Beam", blend="screen",
             transform={"y": keys((0, -0.45), (1, 0.45), ease="linear", cycle=True)})


@clip_effect("shockwave", "Shockwave", seconds=1.0, span="length")
def _(s):
    picture(s, [warp("ripple", keys((0, 0.12), (1, 0)), radius=ramp(0.05, 0.9), frequency=4)])
    shape(s, "ring", ramp(50, 1900), ramp(50, 1900), inner=0.94, fill="#FFFFFF",
          fill_opacity=ramp(0.6, 0), name="Ring", blend="screen")


@clip_effect("speed-lines", "Speed lines")
def _(s):
    picture(s, [rblur(0.12)])
    noise(s, "value", 8, 1, evolution=ramp(0, 30), contrast=3, brightness=-0.5,
          name="Lines", blend="screen", opacity=0.6, filters=[warp("polar", 1.0),
                                                             dblur(90, 120)])


@clip_effect("stained-glass", "Stained glass")
def _(s):
    picture(s, [color(saturation=1.5, contrast=1.2), pixelate(40, 0.5)])
    noise(s, "cellular", 140, 1, contrast=4, brightness=-0.2, name="Lead", blend="multiply",
          opacity=0.9, filters=[color(invert=True), levels(0.6, 0.9)])


@clip_effect("storm-flash", "Storm flash", cycle=2.0)
def _(s):
    picture(s, [color(brightness=-0.2, saturation=0.6, tint="#7A8CFF", tint_amount=0.2)])
    solid(s, "#E8F0FF", name="Flash", opacity=flicker(0, 0, 0, 0, 0.8, 0, 0.5, 0, 0, 0))


@clip_effect("streak-glow", "Streak glow")
def _(s):
    picture(s)
    picture(s, [levels(0.7, 1.0), dblur(0, 160), color(tint="#8FD6FF", tint_amount=0.4)],
            name="Streaks", blend="add")


@clip_effect("tilt-shift", "Tilt shift")
def _(s):
    picture(s, [blur(16), color(saturation=1.3)], name="Blurred")
    gradient(s, [(0, "#FFFFFF", 0), (0.35, "#FFFFFF", 1), (0.65, "#FFFFFF", 1),
                 (1, "#FFFFFF", 0)], a=(0.5, 0), b=(0.5, 1), name="Band")
    picture(s, [color(saturation=1.3, contrast=1.1)], name="Sharp",
            matte=("gradient2", "alpha"))


@clip_effect("underwater", "Underwater")
def _(s):
    picture(s, [displace(14, 160, ramp(0, 8)), color(tint="#0F8FB3", tint_amount=0.45,
                                                   contrast=0.9)])
    noise(s, "cellular", 180, 2, evolution=ramp(0, 6), contrast=2.5, brightness=-0.4,
          name="Caustics", opacity=0.3, blend="screen")


@clip_effect("vhs-tape", "VHS tape", cycle=1.6)
def _(s):
    picture(s, [chroma(6), blur(1.5), color(saturation=1.3, contrast=1.1),
                displace(flicker(3, 3, 3, 25, 3), 12, ramp(0, 10))])
    noise(s, "value", 2, 1, evolution=ramp(0, 40), name="Tracking", opacity=0.1,
          blend="screen")


@clip_effect("viewfinder", "Viewfinder", cycle=1.0)
def _(s):
    picture(s)
    shape(s, "rect", 1760, 940, fill="#FFFFFF", fill_opacity=0, stroke_width=3,
          stroke="#FFFFFF", name="Frame")
    shape(s, "ellipse", 22, 22, fill="#FF2A2A", name="Rec", opacity=flicker(1, 0),
          transform={"x": -0.42, "y": -0.38})
    shape(s, "rect", 80, 80, fill="#FFFFFF", fill_opacity=0, stroke_width=3, name="Focus")


@clip_effect("x-ray", "X-ray")
def _(s):
    solid(s, "#000814", name="Dark")
    picture(s, [color(saturation=0, invert=True, contrast=1.3, tint="#9FE8FF",
                      tint_amount=0.6), glow(0.6, 14, 0.8, "#9FE8FF")], name="Bones",
            blend="screen")


@clip_effect("oil-film", "Oil film")
def _(s):
    picture(s)
    noise(s, "fbm", 380, 4, evolution=ramp(0, 4), colour=True, name="Sheen", opacity=0.35,
          blend="overlay", filters=[color(saturation=2.0)])


@clip_effect("zoom-through", "Zoom through", seconds=1.0, span="length")
def _(s):
    picture(s, [rblur(keys((0, 0), (0.5, 0.5), (1, 0)))],
            transform={"scale": keys((0, 1), (0.5, 2.2), (0.51, 0.6), (1, 1))})


@clip_effect("chromatic-focus", "Chromatic focus", cycle=2.0)
def _(s):
    picture(s, [blur(pulse(0, 8)), chroma(pulse(0, 16))])


@clip_effect("kaleido-prism", "Kaleido prism")
def _(s):
    picture(s)
    for i, angle in enumerate((60, 180, 300)):
        picture(s, [color(hue=angle)], name=f"Facet {i + 1}", opacity=0.35, blend="screen",
                transform={"rotation": ramp(angle, angle + 40), "scale": 1.2})


@clip_effect("light-speed", "Light speed", seconds=1.5, span="length")
def _(s):
    picture(s, [rblur(keys((0, 0), (0.6, 0.6), (1, 0.1)))],
            transform={"scale": keys((0, 1), (1, 1.6), ease="expo_in")})
    solid(s, "#FFFFFF", name="Flash", opacity=keys((0, 0), (0.7, 0), (0.9, 0.9), (1, 0)))


def make_clip_effect(key, name, seconds, cycle, span, controls, variants, fn):
    s = Stack()
    fn(s)
    clip = {"span": span, "class": "light", "bounds": "canvas"}
    if cycle:
        clip["cycle"] = int(cycle * 1_000_000)
    if controls:
        clip["controls"] = list(controls)
    out = {"format": 3, "id": str(uuid.uuid5(NAMESPACE, "clip:" + key)), "name": name,
           "duration": int(seconds * 1_000_000), "top": "this", "stack": s.layers,
           "kind": "clip", "clip": clip}
    if variants:
        out["base_name"] = "Rain" if key == "rain-snow" else name
        out["variants"] = [{"name": n, "set": [{"path": p, "value": x} for p, x in sets]}
                           for n, sets in variants]
    return out


# ---- transition effects ----

# A transition's stack runs bottom to top: the incoming picture, the outgoing one over it, and
# what is drawn across the cut. Progress 0 is the outgoing clip as it is, 1 the incoming one.
TRANSITIONS = []


def transition(key, name, seconds=0.8, sound=None):
    def wrap(fn):
        TRANSITIONS.append((key, name, seconds, sound, fn))
        return fn
    return wrap


def a_to_b(s, out_filters=(), in_filters=(), out_kw=None, in_kw=None, fade=True):
    """Clip B under Clip A; A fades out unless told otherwise."""
    picture(s, in_filters, "incoming", "Clip B", **(in_kw or {}))
    kw = dict(out_kw or {})
    if fade and "opacity" not in kw:
        kw["opacity"] = ramp(1, 0, "ease_in_out")
    picture(s, out_filters, "outgoing", "Clip A", **kw)


def revealed(s, kind="wipe", angle=0, feather=1, flip=False, look=None, variant=0,
             amount=None, out_filters=(), in_filters=()):
    """Clip A cut away by a reveal edge, showing Clip B."""
    picture(s, in_filters, "incoming", "Clip B")
    e = edge(s, kind, amount, angle, feather, flip, look, variant)
    picture(s, out_filters, "outgoing", "Clip A", matte=(e, "alpha"))


def mid_bump(peak, ends=0):
    return keys((0, ends), (0.5, peak), (1, ends))


def burn_colour(s, colour, amount):
    """A burn screened over the picture peaks near white; its colour is laid back over it, so
    an amber burn reads amber at its height, not white."""
    adjust(s, [color(tint=colour, tint_amount=amount)], name="Burn colour")


def burn(look, variant, colour):
    def fn(s):
        revealed(s, "wipe", angle=20, feather=160, look=look, variant=variant)
        film(s, look, variant, ramp(0, 1), blend="screen")
        burn_colour(s, colour, mid_bump(0.75))
    return fn


for key, name, variant, colour in [("burn-amber-bloom", "Amber bloom burn", 0, "#FF8A1E"),
                                   ("burn-frost-gate", "Frost gate burn", 3, "#9CCBFF"),
                                   ("burn-gold-band", "Gold band burn", 2, "#FFB627"),
                                   ("burn-rose-streak", "Rose streak burn", 1, "#FF5C7A"),
                                   ("burn-steel-edge", "Steel edge burn", 3, "#A9B8CC")]:
    transition(key, name, 1.2, "fx-burn")(burn("film_burn", variant, colour))


@transition("filmburn", "Film burn", 1.2, "fx-burn")
def _(s):
    a_to_b(s)
    film(s, "film_burn", 0, ramp(0, 1), blend="screen")
    burn_colour(s, "#FF7A1A", mid_bump(0.75))


@transition("grudge", "Grunge", 0.9)
def _(s):
    revealed(s, look="grunge_cut", feather=60)
    film(s, "grunge_cut", 0, ramp(0, 1), amount=0.8, blend="multiply")


@transition("paper-tear", "Paper tear", 1.0)
def _(s):
    picture(s, [], "incoming", "Clip B")
    noise(s, "fbm", 60, 4, contrast=2, name="Torn edge", filters=[
        *sweep(ramp(-0.2, 1.1), ramp(0.0, 1.3))])
    picture(s, [], "outgoing", "Clip A", matte=("noise2", "luma_inverted"),
            transform={"y": ramp(0, 0.08, "ease_in")})


@transition("halftone-print", "Halftone print", 0.9)
def _(s):
    a_to_b(s, [pixelate(mid_bump(14, 1)), color(contrast=mid_bump(1.6, 1))],
           [pixelate(mid_bump(14, 1))])


@transition("duotone-wash", "Duotone wash", 1.0)
def _(s):
    a_to_b(s)
    adjust(s, [color(saturation=0, tint="#FF3D7F", tint_amount=mid_bump(0.8))], name="Wash")


@transition("grid", "Grid", 0.9)
def _(s):
    revealed(s, "blinds", angle=0, amount=ramp(0, 1))
    gradient(s, [(0, "#FFFFFF", 0.5), (0.04, "#FFFFFF", 0)], a=(0, 0), b=(0.1, 0.1),
             repeat=True, name="Lines", opacity=mid_bump(1))


@transition("soft-focus", "Soft focus", 1.0)
def _(s):
    a_to_b(s, [blur(ramp(0, 30))], [blur(ramp(30, 0))])


@transition("exposure-mix", "Exposure mix", 0.8)
def _(s):
    a_to_b(s, [color(brightness=ramp(0, 0.8))], [color(brightness=ramp(0.8, 0))])


@transition("film-mix", "Film mix", 1.0)
def _(s):
    a_to_b(s, [grain(0.3)], [grain(0.3)])
    film(s, "dust_flicker", 0, ramp(0, 1), amount=mid_bump(1))


@transition("burn-amber-mix", "Amber burn mix", 1.0, "fx-burn")
def _(s):
    a_to_b(s)
    film(s, "film_burn", 0, ramp(0, 1), amount=0.7, blend="screen")
    burn_colour(s, "#FF8A1E", mid_bump(0.7))


@transition("rake-light", "Rake light", 0.9)
def _(s):
    revealed(s, "wipe", angle=-30, feather=200)
    gradient(s, [(0, "#FFF3D6", 0), (0.5, "#FFF3D6", 0.9), (1, "#FFF3D6", 0)], a=(0, 0.4),
             b=(0.25, 0.6), offset=ramp(-1, 1.2), name="Light", blend="screen")


@transition("cinder-tear", "Cinder tear", 1.1, "fx-burn")
def _(s):
    picture(s, [], "incoming", "Clip B")
    noise(s, "fbm", 220, 5, name="Tear", filters=[*sweep(ramp(-0.5, 1.0), ramp(-0.3, 1.2))])
    picture(s, [], "outgoing", "Clip A", matte=("noise2", "luma_inverted"))
    outlines(s, "#FF8A2A", 0.004, glow_radius=12, name="Glowing edge", blend="screen",
             opacity=mid_bump(1), clip="outgoing")
    particles(s, rate=160, life=0.8, area="rect", width=1.0, height=0.2, speed=0.25,
              size=8, colour="#FF9A3C", colour2="#FFD77A", tip="ember", seed=21, blend="add",
              transform={"y": ramp(0.5, -0.5)})


@transition("brush-swipe", "Brush swipe", 0.9)
def _(s):
    revealed(s, "scribble", angle=0, feather=20)


@transition("then-and-now", "Then and now", 1.2)
def _(s):
    a_to_b(s, [color(saturation=0, tint="#C9A36B", tint_amount=0.4), grain(0.3)])
    film(s, "flash", 0, ramp(0, 1), amount=0.6)


@transition("soft-grid", "Soft grid", 1.0)
def _(s):
    revealed(s, "blinds", angle=90, feather=60)


@transition("band-split", "Band split", 0.8)
def _(s):
    revealed(s, "blinds", angle=0, feather=2, out_filters=[dblur(0, mid_bump(50))])


@transition("glitch-smear", "Glitch smear", 0.7)
def _(s):
    a_to_b(s, [displace(mid_bump(90), 40, ramp(0, 8)), dblur(0, mid_bump(80))],
           [displace(mid_bump(90), 40, ramp(0, 8))], out_kw={"opacity": keys((0, 1), (0.5, 1),
                                                                             (0.55, 0), (1, 0))})


@transition("hue-split", "Hue split", 0.7)
def _(s):
    a_to_b(s, [chroma(mid_bump(40)), color(hue=ramp(0, 120))], [chroma(mid_bump(40))])


@transition("whip-swipe", "Whip swipe", 0.6, "soft_whoosh")
def _(s):
    picture(s, [dblur(0, keys((0, 140), (1, 0)))], "incoming", "Clip B",
            transform={"x": ramp(1, 0, "expo_out")})
    picture(s, [dblur(0, ramp(0, 140))], "outgoing", "Clip A",
            transform={"x": ramp(0, -1, "expo_in")})


@transition("prism-whip", "Prism whip", 0.7, "soft_whoosh")
def _(s):
    picture(s, [dblur(0, keys((0, 140), (1, 0))), chroma(keys((0, 30), (1, 0)))], "incoming",
            "Clip B", transform={"x": ramp(1, 0, "expo_out")})
    picture(s, [dblur(0, ramp(0, 140)), chroma(ramp(0, 30))], "outgoing", "Clip A",
            transform={"x": ramp(0, -1, "expo_in")})


@transition("vortex-pull", "Vortex pull", 1.0)
def _(s):
    a_to_b(s, [warp("twirl", ramp(0, 3), radius=0.8)], [warp("twirl", ramp(-3, 0), radius=0.8)],
           out_kw={"transform": {"scale": ramp(1, 0.3, "ease_in")}})


@transition("bounce-drop", "Bounce drop", 0.9)
def _(s):
    picture(s, [], "outgoing", "Clip A")
    picture(s, [], "incoming", "Clip B", transform={"y": ramp(-1, 0, "bounce_out")})


@transition("glass-panes", "Glass panes", 1.0)
def _(s):
    revealed(s, "blinds", angle=90, feather=8, out_filters=[displace(mid_bump(30), 60)],
             in_filters=[blur(keys((0, 12), (1, 0)))])


@transition("shine-wipe", "Shine wipe", 0.8)
def _(s):
    revealed(s, "wipe", angle=30, feather=30)
    gradient(s, [(0, "#FFFFFF", 0), (0.5, "#FFFFFF", 1), (1, "#FFFFFF", 0)], a=(0.3, 0.3),
             b=(0.4, 0.45), offset=ramp(-1, 1), name="Shine", blend="screen")


@transition("page-curl", "Page curl", 1.0)
def _(s):
    picture(s, [], "incoming", "Clip B")
    picture(s, [color(brightness=ramp(0, -0.3))], "outgoing", "Clip A",
            transform={"rotate_y": ramp(0, -100, "ease_in"), "anchor_x": 0.0, "x": -0.5,
                       "skew": ramp(0, 10)})


@transition("accordion-fold", "Accordion fold", 0.9)
def _(s):
    picture(s, [], "incoming", "Clip B")
    picture(s, [warp("wave", mid_bump(0.1), frequency=8), color(brightness=ramp(0, -0.4))],
            "outgoing", "Clip A", transform={"scale_x": ramp(1, 0.05, "linear")},
            opacity=keys((0, 1), (0.8, 1), (1, 0)))


@transition("split-shapes", "Split shapes", 0.8)
def _(s):
    revealed(s, "diamond", feather=2)


@transition("split-rings", "Split rings", 0.9)
def _(s):
    picture(s, [], "incoming", "Clip B")
    gradient(s, [(0, "#FFFFFF", 1), (0.5, "#FFFFFF", 1), (0.5, "#FFFFFF", 0), (1, "#FFFFFF", 0)],
             shape="radial", a=(0.5, 0.5), b=(0.6, 0.5), repeat=True, name="Rings",
             offset=ramp(0, 1))
    picture(s, [], "outgoing", "Clip A", matte=("gradient2", "alpha_inverted"),
            opacity=keys((0, 1), (0.9, 1), (1, 0)))


@transition("tile-flip", "Tile flip", 0.9)
def _(s):
    revealed(s, "blinds", angle=45, feather=4)


@transition("morph-dissolve", "Morph dissolve", 1.0)
def _(s):
    a_to_b(s, [displace(mid_bump(40), 200, ramp(0, 4))], [displace(mid_bump(40), 200,
                                                                   ramp(4, 0))])


@transition("shutter", "Shutter", 0.6, "fx-click")
def _(s):
    a_to_b(s, out_kw={"opacity": keys((0, 1), (0.5, 1), (0.51, 0), (1, 0), ease="hold")})
    shape(s, "rect", 3840, mid_bump(1100), fill="#000000", name="Shutter",
          transform={"y": -0.5, "anchor_y": 0.0})
    shape(s, "rect", 3840, mid_bump(1100), fill="#000000", name="Shutter below",
          transform={"y": 0.5, "anchor_y": 1.0})


@transition("glass-shatter", "Glass shatter", 1.0, "fx-shatter")
def _(s):
    picture(s, [], "incoming", "Clip B")
    noise(s, "cellular", 260, 1, contrast=3, name="Shards", filters=[
        *sweep(ramp(-0.5, 1.0), ramp(0.0, 1.5))])
    picture(s, [displace(ramp(0, 50), 120)], "outgoing", "Clip A",
            matte=("noise2", "luma_inverted"), transform={"scale": ramp(1, 1.15)})


@transition("smoke-wipe", "Smoke wipe", 1.2)
def _(s):
    picture(s, [], "incoming", "Clip B")
    noise(s, "fbm", 400, 5, evolution=ramp(0, 2), name="Smoke",
          filters=[*sweep(ramp(-0.6, 1.0), ramp(0.1, 1.6))])
    picture(s, [], "outgoing", "Clip A", matte=("noise2", "luma_inverted"))
    noise(s, "fbm", 400, 5, evolution=ramp(0, 2), name="Haze", opacity=mid_bump(0.5),
          blend="screen")


@transition("film-strip", "Film strip", 1.0)
def _(s):
    solid(s, "#111111", name="Base")
    picture(s, [], "outgoing", "Clip A", transform={"scale": 0.8, "y": ramp(0, -1.1,
                                                                            "ease_in_out")})
    picture(s, [], "incoming", "Clip B", transform={"scale": keys((0, 0.8), (0.8, 0.8),
                                                                  (1, 1)),
                                                    "y": ramp(1.1, 0, "ease_in_out")})
    film(s, "sprocket_slide", 0, ramp(0, 1), amount=mid_bump(1))


@transition("polaroid-drop", "Polaroid drop", 1.0)
def _(s):
    picture(s, [], "outgoing", "Clip A")
    shape(s, "rect", 1400, 1000, fill="#FAFAF5", name="Frame",
          transform={"y": ramp(-1.2, 0, "back_out"), "rotation": ramp(-12, -3)},
          opacity=keys((0, 1), (0.8, 1), (1, 0)))
    picture(s, [], "incoming", "Clip B", transform={"y": ramp(-1.2, 0, "back_out"),
                                                    "rotation": ramp(-12, 0),
                                                    "scale": keys((0, 0.6), (0.8, 0.6),
                                                                  (1, 1))})


@transition("portal", "Portal", 1.0)
def _(s):
    revealed(s, "iris", feather=40, out_filters=[warp("twirl", ramp(0, 1.5))])
    shape(s, "ring", ramp(0, 2400), ramp(0, 2400), inner=0.93, fill="#7D5CFF",
          name="Portal edge", blend="add", opacity=keys((0, 1), (0.9, 1), (1, 0)),
          filters=[glow(0.2, 20, 1.5, "#B9A6FF")])


@transition("curtain", "Curtain", 1.0)
def _(s):
    revealed(s, "split", angle=90, feather=3)


@transition("bokeh", "Bokeh", 1.2)
def _(s):
    a_to_b(s, [blur(ramp(0, 24))], [blur(ramp(24, 0))])
    particles(s, rate=40, life=1.2, area="rect", width=1.0, height=1.0, speed=0.02,
              size=110, size_end=1, fade_in=0.4, fade_out=0.4, colour="#FFD9A0",
              colour2="#FFFFFF", tip="round", seed=17, blend="screen", opacity=mid_bump(0.8))


@transition("bokeh-short", "Bokeh, short", 0.6)
def _(s):
    a_to_b(s, [blur(ramp(0, 16))], [blur(ramp(16, 0))])
    particles(s, rate=70, life=0.6, area="rect", width=1.0, height=1.0, speed=0.02,
              size=90, size_end=1, fade_in=0.3, fade_out=0.3, colour="#FFE1B5",
              tip="round", seed=19, blend="screen", opacity=mid_bump(0.8))


@transition("flares", "Flares", 1.0)
def _(s):
    a_to_b(s)
    film(s, "lens_flare", 0, ramp(0, 1), blend="screen")


@transition("fade", "Fade", 0.6)
def _(s):
    a_to_b(s)


@transition("matte-fade", "Matte fade", 0.8)
def _(s):
    a_to_b(s, [levels(ramp(0, 0.15), 1)], [levels(ramp(0.15, 0), 1)])


@transition("spectrum-split", "Spectrum split", 0.7)
def _(s):
    a_to_b(s, [chroma(mid_bump(60), 90)], [chroma(mid_bump(60), 90)])


@transition("ripple-drop", "Ripple drop", 1.0, "fx-drop")
def _(s):
    a_to_b(s, [warp("ripple", mid_bump(0.15), frequency=10)],
           [warp("ripple", mid_bump(0.15), frequency=10)])


@transition("film-roll", "Film roll", 0.8)
def _(s):
    revealed(s, look="film_roll", feather=10)
    film(s, "film_roll", 0, ramp(0, 1))


@transition("filmburn-layers", "Film burn layers", 1.4, "fx-burn")
def _(s):
    a_to_b(s)
    film(s, "film_burn", 1, ramp(0, 1), blend="screen")
    film(s, "light_leak", 0, ramp(0, 1), amount=0.6, blend="screen", name="Leak")
    burn_colour(s, "#FF7A1A", mid_bump(0.7))


@transition("tv", "TV switch", 0.6, "fx-static")
def _(s):
    a_to_b(s, out_kw={"opacity": keys((0, 1), (0.5, 1), (0.51, 0), (1, 0), ease="hold"),
                      "transform": {"scale_y": keys((0, 1), (0.5, 0.01), (1, 0.01),
                                                    ease="expo_in")}},
           in_kw={"transform": {"scale_y": keys((0, 0.01), (0.5, 0.01), (1, 1),
                                                ease="expo_out")}})


@transition("tv-static", "TV static", 0.7, "fx-static")
def _(s):
    a_to_b(s)
    noise(s, "value", 2, 1, evolution=ramp(0, 40), name="Static", opacity=mid_bump(1))


@transition("vhs", "VHS", 0.8)
def _(s):
    a_to_b(s, [chroma(mid_bump(24)), displace(mid_bump(40), 12, ramp(0, 10))],
           [chroma(mid_bump(24))])
    noise(s, "value", 2, 1, evolution=ramp(0, 40), name="Noise", opacity=mid_bump(0.3),
          blend="screen")


@transition("glitch-overlay", "Glitch overlay", 0.6, "fx-glitch")
def _(s):
    a_to_b(s, out_kw={"opacity": flicker(1, 0, 1, 1, 0, 0, 1, 0)})
    adjust(s, [displace(flicker(0, 60, 20, 80, 0, 40), 50, flicker(0, 3, 6, 9, 2, 7)),
               chroma(flicker(0, 20, 40, 10, 30, 0))], name="Glitch")


@transition("glitch-rewind", "Glitch rewind", 0.8, "fx-glitch")
def _(s):
    a_to_b(s, [dblur(90, mid_bump(60)), chroma(mid_bump(20))], [chroma(keys((0, 20), (1, 0)))],
           out_kw={"transform": {"y": keys((0, 0), (0.5, 0.3), (0.51, 0), (1, 0))},
                   "opacity": keys((0, 1), (0.5, 1), (0.51, 0), (1, 0), ease="hold")})


@transition("glitch-strips", "Glitch strips", 0.6, "fx-glitch")
def _(s):
    revealed(s, "blinds", angle=0, feather=1,
             out_filters=[displace(mid_bump(50), 30), chroma(mid_bump(20))])


@transition("split", "Split", 0.7)
def _(s):
    revealed(s, "split", angle=0, feather=2)


@transition("split-parts", "Split parts", 0.9)
def _(s):
    revealed(s, "blinds", angle=90, feather=2,
             out_filters=[dblur(90, mid_bump(30))])


@transition("shape", "Shape", 0.8)
def _(s):
    revealed(s, "iris", feather=3)


@transition("patterns", "Patterns", 0.9)
def _(s):
    picture(s, [], "incoming", "Clip B")
    gradient(s, [(0, "#FFFFFF", 1), (1, "#FFFFFF", 0)], shape="diamond", a=(0.5, 0.5),
             b=(0.56, 0.5), repeat=True, name="Diamonds",
             filters=[*sweep(ramp(-1, 1), ramp(0, 2))])
    picture(s, [], "outgoing", "Clip A", matte=("gradient2", "luma"))


@transition("wipes", "Wipes", 0.7)
def _(s):
    revealed(s, "wipe", angle=0, feather=8)


@transition("particles", "Particles", 1.0)
def _(s):
    a_to_b(s)
    particles(s, rate=300, life=0.8, area="rect", width=1.0, height=1.0, speed=0.15,
              size=12, colour="#FFFFFF", colour2="#A9D8FF", tip="glint", twinkle=0.5, seed=23,
              blend="screen", opacity=mid_bump(1))


@transition("urban", "Urban", 0.7)
def _(s):
    a_to_b(s, [color(contrast=mid_bump(1.8, 1), saturation=ramp(1, 0))],
           out_kw={"opacity": flicker(1, 1, 0, 1, 0, 0)})
    film(s, "scratch_cut", 0, ramp(0, 1), blend="screen")


@transition("brush", "Brush", 0.9)
def _(s):
    revealed(s, "scribble", angle=-20, feather=10)


@transition("ink", "Ink", 1.2)
def _(s):
    picture(s, [], "incoming", "Clip B")
    noise(s, "cellular", 300, 3, name="Ink",
          filters=[blur(8), *sweep(ramp(-0.8, 1.0), ramp(-0.6, 1.2))])
    picture(s, [], "outgoing", "Clip A", matte=("noise2", "luma_inverted"))


@transition("texture-wipe", "Texture wipe", 0.9)
def _(s):
    picture(s, [], "incoming", "Clip B")
    gradient(s, [(0, "#FFFFFF", 1), (1, "#000000", 1)], a=(0, 0.5), b=(1, 0.5),
             name="Ramp", filters=[displace(60, 40), *sweep(ramp(-1, 1), ramp(0, 2))])
    picture(s, [], "outgoing", "Clip A", matte=("gradient2", "luma_inverted"))


@transition("watercolor-wash", "Watercolour wash", 1.2)
def _(s):
    picture(s, [], "incoming", "Clip B")
    noise(s, "fbm", 300, 4, name="Wash",
          filters=[*sweep(ramp(-0.6, 1.0), ramp(0.2, 1.6)), blur(6)])
    picture(s, [blur(mid_bump(8))], "outgoing", "Clip A", matte=("noise2", "luma_inverted"))


def move(s, dx, dy, blur_len=60, ease="ease_in_out", push=True):
    angle = 0 if dx else 90
    picture(s, [dblur(angle, mid_bump(blur_len))], "incoming", "Clip B",
            transform={"x": ramp(-dx, 0, ease) if dx else 0, "y": ramp(-dy, 0, ease) if dy else 0})
    if push:
        picture(s, [dblur(angle, mid_bump(blur_len))], "outgoing", "Clip A",
                transform={"x": ramp(0, dx, ease) if dx else 0,
                           "y": ramp(0, dy, ease) if dy else 0})


@transition("pan", "Pan", 0.8, "soft_whoosh")
def _(s):
    move(s, -1, 0, 90)


@transition("slide", "Slide", 0.7)
def _(s):
    picture(s, [], "outgoing", "Clip A")
    picture(s, [], "incoming", "Clip B", transform={"x": ramp(1, 0, "expo_out")})


@transition("spin-turns", "Spin turns", 0.9)
def _(s):
    a_to_b(s, [rblur(mid_bump(0.3), spin=True)], [rblur(mid_bump(0.3), spin=True)],
           out_kw={"transform": {"rotation": ramp(0, 180, "ease_in")}},
           in_kw={"transform": {"rotation": ramp(-180, 0, "ease_out")}})


@transition("roll", "Roll", 0.8)
def _(s):
    picture(s, [], "outgoing", "Clip A", transform={"rotation": ramp(0, 90, "ease_in"),
                                                    "anchor_x": 0.0, "anchor_y": 1.0,
                                                    "x": -0.5, "y": 0.5})
    picture(s, [], "incoming", "Clip B", transform={"rotation": ramp(-90, 0, "ease_out"),
                                                    "anchor_x": 0.0, "anchor_y": 1.0,
                                                    "x": -0.5, "y": 0.5})


@transition("turn", "Turn", 0.8)
def _(s):
    picture(s, [], "incoming", "Clip B",
            transform={"rotate_y": keys((0, 90), (0.5, 90), (1, 0), ease="ease_out")})
    picture(s, [], "outgoing", "Clip A", backface="hide",
            transform={"rotate_y": keys((0, 0), (0.5, -90), (1, -90), ease="ease_in")},
            opacity=keys((0, 1), (0.5, 1), (0.51, 0), (1, 0), ease="hold"))


@transition("jump", "Jump", 0.6)
def _(s):
    a_to_b(s, out_kw={"opacity": keys((0, 1), (0.5, 1), (0.51, 0), (1, 0), ease="hold"),
                      "transform": {"scale": ramp(1, 1.4, "expo_in")}},
           in_kw={"transform": {"scale": ramp(0.7, 1, "expo_out")}})


@transition("skew", "Skew", 0.7)
def _(s):
    picture(s, [], "incoming", "Clip B", transform={"x": ramp(1.2, 0, "expo_out"),
                                                    "skew": ramp(-25, 0, "expo_out")})
    picture(s, [], "outgoing", "Clip A", transform={"x": ramp(0, -1.2, "expo_in"),
                                                    "skew": ramp(0, 25, "expo_in")})


@transition("stretch", "Stretch", 0.7)
def _(s):
    a_to_b(s, [dblur(0, ramp(0, 80))], [dblur(0, ramp(80, 0))],
           out_kw={"transform": {"scale_x": ramp(1, 3, "expo_in")}},
           in_kw={"transform": {"scale_x": ramp(3, 1, "expo_out")}})


@transition("panoramic", "Panoramic", 1.0)
def _(s):
    move(s, -1, 0, 40, "expo_in_out")


@transition("parallax-pan", "Parallax pan", 1.0)
def _(s):
    picture(s, [], "outgoing", "Clip A", transform={"x": ramp(0, -0.5)})
    picture(s, [], "incoming", "Clip B", transform={"x": ramp(1, 0)})


@transition("perspective", "Perspective", 0.9)
def _(s):
    picture(s, [], "incoming", "Clip B", transform={"z": ramp(2, 0, "ease_out")})
    picture(s, [], "outgoing", "Clip A", transform={"rotate_x": ramp(0, 70, "ease_in"),
                                                    "anchor_y": 1.0, "y": 0.5},
            opacity=ramp(1, 0))


@transition("perspective-edge", "Perspective edge", 0.9)
def _(s):
    picture(s, [], "incoming", "Clip B", transform={"rotate_y": ramp(-60, 0, "ease_out"),
                                                    "anchor_x": 1.0, "x": 0.5})
    picture(s, [], "outgoing", "Clip A", transform={"rotate_y": ramp(0, 60, "ease_in"),
                                                    "anchor_x": 0.0, "x": -0.5},
            opacity=ramp(1, 0, "ease_in"))


@transition("box-3d", "3D box", 1.0)
def _(s):
    picture(s, [], "outgoing", "Clip A", transform={"rotate_y": ramp(0, -90), "anchor_x": 1.0,
                                                    "x": ramp(0.5, -0.5)})
    picture(s, [], "incoming", "Clip B", transform={"rotate_y": ramp(90, 0), "anchor_x": 0.0,
                                                    "x": ramp(0.5, -0.5)})


@transition("pan-3d", "3D pan", 1.0)
def _(s):
    picture(s, [], "outgoing", "Clip A", transform={"x": ramp(0, -1), "rotate_y": ramp(0, 30),
                                                    "z": mid_bump(1)})
    picture(s, [], "incoming", "Clip B", transform={"x": ramp(1, 0), "rotate_y": ramp(-30, 0),
                                                    "z": mid_bump(1)})


@transition("surface-3d", "3D surface", 1.0)
def _(s):
    picture(s, [], "incoming", "Clip B", transform={"rotate_x": ramp(-60, 0), "y": ramp(1, 0)})
    picture(s, [], "outgoing", "Clip A", transform={"rotate_x": ramp(0, 60), "y": ramp(0, -1)})


@transition("disk", "Disk", 0.9)
def _(s):
    picture(s, [], "outgoing", "Clip A", transform={"rotation": ramp(0, -90)},
            opacity=ramp(1, 0))
    shape(s, "ellipse", 1080, 1080, name="Disk",
          transform={"scale": ramp(0, 2.3, "ease_in_out")})
    picture(s, [], "incoming", "Clip B", matte=("shape2", "alpha"),
            transform={"rotation": ramp(90, 0)})


@transition("quillmont-cube", "Cube", 1.0)
def _(s):
    picture(s, [], "outgoing", "Clip A", backface="hide",
            transform={"rotate_y": ramp(0, -90), "anchor_z": 0.5})
    picture(s, [], "incoming", "Clip B", backface="hide",
            transform={"rotate_y": ramp(90, 0), "anchor_z": 0.5})


@transition("liquid-swipe", "Liquid swipe", 1.0)
def _(s):
    picture(s, [], "incoming", "Clip B")
    gradient(s, [(0, "#FFFFFF", 1), (1, "#000000", 1)], a=(0, 0.5), b=(1, 0.5),
             name="Wave front",
             filters=[warp("wave", 0.08, frequency=2, phase=ramp(0, 3)),
                      *sweep(ramp(-1, 1), ramp(-0.95, 1.05))])
    picture(s, [], "outgoing", "Clip A", matte=("gradient2", "luma_inverted"))


@transition("ascii-terminal", "ASCII terminal", 1.0)
def _(s):
    a_to_b(s, [pixelate(mid_bump(24, 1)), color(saturation=0, tint="#33FF66",
                                                 tint_amount=mid_bump(1))],
           [pixelate(mid_bump(24, 1)), color(saturation=ramp(0, 1), tint="#33FF66",
                                             tint_amount=mid_bump(1))])


@transition("cyberpunk-glitch", "Cyberpunk glitch", 0.7, "fx-glitch")
def _(s):
    a_to_b(s, [chroma(mid_bump(40)), color(tint="#FF00D4", tint_amount=mid_bump(0.5))],
           [chroma(mid_bump(40)), color(tint="#00F0FF", tint_amount=mid_bump(0.5))],
           out_kw={"opacity": flicker(1, 1, 0, 1, 0, 0, 0)})
    adjust(s, [displace(mid_bump(70), 30, ramp(0, 9))])


@transition("fingerprint-glitch", "Fingerprint glitch", 0.8, "fx-glitch")
def _(s):
    picture(s, [], "incoming", "Clip B")
    gradient(s, [(0, "#FFFFFF", 1), (0.5, "#FFFFFF", 1), (0.5, "#000000", 1),
                 (1, "#000000", 1)], shape="radial", a=(0.5, 0.5), b=(0.53, 0.5), repeat=True,
             name="Ridges", filters=[displace(30, 200)],
             opacity=ramp(0, 1))
    picture(s, [chroma(mid_bump(20))], "outgoing", "Clip A",
            matte=("gradient2", "luma_inverted"), opacity=keys((0, 1), (0.9, 1), (1, 0)))


@transition("lenticular", "Lenticular", 0.9)
def _(s):
    picture(s, [], "incoming", "Clip B")
    gradient(s, [(0, "#FFFFFF", 1), (1, "#000000", 1)], a=(0, 0), b=(0.03, 0), repeat=True,
             name="Lenses", filters=[*sweep(ramp(-1, 1), ramp(0, 2))])
    picture(s, [], "outgoing", "Clip A", matte=("gradient2", "luma"))


@transition("slit-scan", "Slit scan", 1.0)
def _(s):
    a_to_b(s, [dblur(90, mid_bump(200)), warp("wave", mid_bump(0.05), frequency=30)],
           [dblur(90, mid_bump(200))])


@transition("ink-plates", "Ink plates", 1.0)
def _(s):
    picture(s, [], "incoming", "Clip B")
    for i, (hue, dx) in enumerate([("#00B7EB", -0.03), ("#FF0090", 0.03), ("#FFEA00", 0)]):
        picture(s, [color(tint=hue, tint_amount=1)], "outgoing", f"Plate {i + 1}",
                blend="multiply", opacity=ramp(1, 0), transform={"x": ramp(0, dx * 3)})


@transition("contour", "Contour", 1.0)
def _(s):
    a_to_b(s)
    outlines(s, "#FFFFFF", 0.003, clip="incoming", glow_radius=4, name="Contours",
             blend="screen", opacity=mid_bump(1))


@transition("moire", "Moiré", 0.9)
def _(s):
    a_to_b(s)
    gradient(s, [(0, "#000000", 0.5), (0.5, "#000000", 0)], shape="radial", a=(0.3, 0.5),
             b=(0.31, 0.5), repeat=True, name="Rings A", opacity=mid_bump(1),
             blend="multiply")
    gradient(s, [(0, "#000000", 0.5), (0.5, "#000000", 0)], shape="radial", a=(0.7, 0.5),
             b=(0.71, 0.5), repeat=True, name="Rings B", opacity=mid_bump(1),
             blend="multiply")


@transition("spray-stencil", "Spray stencil", 1.0)
def _(s):
    picture(s, [], "incoming", "Clip B")
    noise(s, "value", 3, 1, name="Spray",
          filters=[*sweep(ramp(-1, 1), ramp(-0.9, 1.1))])
    picture(s, [], "outgoing", "Clip A", matte=("noise2", "luma_inverted"))


@transition("barcode", "Barcode", 0.8)
def _(s):
    picture(s, [], "incoming", "Clip B")
    # Stretched 60 times taller than wide: a scale of 4, a quarter of it across, 15 times down.
    noise(s, "value", 18, 1, name="Bars", transform={"scale": 4, "scale_x": 0.25, "scale_y": 15},
          filters=[*sweep(ramp(-0.6, 1), ramp(-0.55, 1.05))])
    picture(s, [], "outgoing", "Clip A", matte=("noise2", "luma_inverted"))


# Zooms.

@transition("zoom-punch", "Zoom punch", 0.5, "fx-punch")
def _(s):
    a_to_b(s, [rblur(ramp(0, 0.4))], [rblur(ramp(0.4, 0))],
           out_kw={"transform": {"scale": ramp(1, 2.0, "expo_in")},
                   "opacity": keys((0, 1), (0.5, 1), (0.51, 0), (1, 0), ease="hold")},
           in_kw={"transform": {"scale": ramp(1.6, 1, "expo_out")}})


@transition("snap-zoom", "Snap zoom", 0.4, "fx-punch")
def _(s):
    a_to_b(s, out_kw={"transform": {"scale": ramp(1, 1.6, "expo_in")},
                      "opacity": keys((0, 1), (0.5, 1), (0.51, 0), (1, 0), ease="hold")},
           in_kw={"transform": {"scale": ramp(0.8, 1, "back_out")}})


@transition("lens-zoom", "Lens zoom", 0.8)
def _(s):
    a_to_b(s, [warp("bulge", ramp(0, 0.8))], [warp("bulge", ramp(-0.8, 0))],
           out_kw={"transform": {"scale": ramp(1, 1.5, "ease_in")}})


@transition("pixel-zoom", "Pixel zoom", 0.7)
def _(s):
    a_to_b(s, [pixelate(ramp(1, 40))], [pixelate(ramp(40, 1))],
           out_kw={"transform": {"scale": ramp(1, 1.8, "ease_in")}})


@transition("spin", "Spin", 0.7, "soft_whoosh")
def _(s):
    a_to_b(s, [rblur(ramp(0, 0.4), spin=True)], [rblur(ramp(0.4, 0), spin=True)],
           out_kw={"transform": {"rotation": ramp(0, 360, "expo_in"),
                                 "scale": ramp(1, 1.5, "expo_in")}},
           in_kw={"transform": {"rotation": ramp(-360, 0, "expo_out"),
                                "scale": ramp(1.5, 1, "expo_out")}})


@transition("zoom-hits", "Zoom hits", 0.8, "fx-punch")
def _(s):
    a_to_b(s, [rblur(ramp(0.05, 0.3))], [rblur(ramp(0.3, 0))],
           out_kw={"transform": {"scale": keys((0, 1.0), (0.15, 1.2), (0.35, 1.45),
                                                  (0.5, 1.8), ease="expo_out")},
                   "opacity": keys((0, 1), (0.5, 1), (0.51, 0), (1, 0), ease="hold")},
           in_kw={"transform": {"scale": keys((0.5, 1.5), (0.7, 1.25), (1, 1), ease="expo_out")}})


@transition("target-zoom", "Target zoom", 0.8)
def _(s):
    a_to_b(s, out_kw={"transform": {"scale": ramp(1, 3, "expo_in"), "x": ramp(0, -0.3),
                                    "y": ramp(0, 0.2)}})
    shape(s, "ring", 300, 300, inner=0.9, fill="#FF3B3B", name="Target", opacity=mid_bump(1))


@transition("distortion-zoom", "Distortion zoom", 0.8)
def _(s):
    a_to_b(s, [warp("twirl", ramp(0, 1.2)), rblur(ramp(0, 0.3))],
           [warp("twirl", ramp(-1.2, 0)), rblur(ramp(0.3, 0))],
           out_kw={"transform": {"scale": ramp(1, 1.7, "expo_in")}})


@transition("action-hit", "Action hit", 0.5, "fx-punch")
def _(s):
    a_to_b(s, [color(brightness=ramp(0, 0.5))],
           out_kw={"transform": {"scale": ramp(1, 1.3, "expo_in"), "x": flicker(0, 0.02, -0.02,
                                                                                0)}})
    solid(s, "#FFFFFF", name="Hit", opacity=keys((0, 0), (0.45, 0), (0.5, 1), (1, 0),
                                                 ease="ease_out"))


def make_transition(key, name, seconds, sound, fn):
    s = Stack()
    fn(s)
    out = {"format": 2, "id": str(uuid.uuid5(NAMESPACE, "transition:" + key)), "name": name,
           "fallback": "dissolve", "duration": int(seconds * 1_000_000), "stack": s.layers}
    if key.startswith("burn-"):
        out["fallback"] = "film_burn"
    return out


# ---- files ----


def once_across(value):
    """A transition has no cycle: its keyed values run once across it."""
    if isinstance(value, dict):
        return {k: once_across(v) for k, v in value.items() if not (k == "cycle" and v is True)}
    if isinstance(value, list):
        return [once_across(v) for v in value]
    return value


def make_files():
    files = {}
    for key, name, seconds, cycle, span, controls, variants, fn in CLIP_EFFECTS:
        files[f"{key}.qmeffect"] = make_clip_effect(key, name, seconds, cycle, span, controls,
                                                    variants, fn)
    for key, name, seconds, sound, fn in TRANSITIONS:
        files[f"{key}.qmtransition"] = once_across(make_transition(key, name, seconds, sound, fn))
    keys_ = [n.rsplit(".", 1)[0] for n in files]
    if len(set(keys_)) != len(keys_):
        sys.exit("two effects share a key")
    return {n: json.dumps(e, indent=1, ensure_ascii=False) + "\n" for n, e in files.items()}


def main(argv):
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    out = pathlib.Path(args[0])
    files = make_files()
    have = {p.name: p for p in out.glob("*.qm*")} if out.exists() else {}
    if check:
        stale = sorted(set(have) - set(files))
        wrong = sorted(n for n, t in files.items() if n not in have or have[n].read_text() != t)
        if stale or wrong:
            sys.exit(f"{out} is not what make_effects.py makes (stale {stale[:3]}, "
                     f"differing {wrong[:3]}): run it again")
        print(f"{len(files)} effects, as made")
        return
    out.mkdir(parents=True, exist_ok=True)
    for name in set(have) - set(files):
        have[name].unlink()
    for name, text in files.items():
        (out / name).write_text(text)
    print(f"{len(files)} effects")


if __name__ == "__main__":
    main(sys.argv)
