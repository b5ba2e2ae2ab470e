#!/usr/bin/env python3
"""Makes the preset catalogue (libs/qm-core/catalog/data/presets/presets.json).

Each family of items is a table below: the id says the family, the family says how the item is
made (`how`) and which values its maker takes; the names, groups and texts are ours. Only items
whose maker exists in this build are shipped. Every made id must be in the transcribed list of
ids (ids.txt), under the same tab and section, in the list's order.

  make_presets.py OUT          writes the catalogue
  make_presets.py --check OUT  re-makes it and fails when OUT differs
"""

import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "effects"))
sys.path.insert(0, str(HERE.parent / "layouts"))

import effect_items  # noqa: E402
import make_board_scenes  # noqa: E402
import make_end_cards  # noqa: E402
import make_effects  # noqa: E402

# ---- values the makers take ----


def strength():
    # The camera builder blends its move toward the layer's own placement by this amount.
    return {"name": "strength", "label": "Strength", "kind": "slider", "default": 1.0,
            "min": 0.0, "max": 2.0}


def length(default):
    return {"name": "length", "label": "Length", "kind": "seconds", "default": default,
            "min": 0.1, "max": 5.0}


# ---- families ----

# Camera moves over the selected picture or video: (kind, name, group, use_when, tags).
CAMERA_MOVES = [
    ("graze_tour", "Graze tour", "Camera moves",
     "The camera skims low across a screenshot, tilted, resting on its details.",
     ["screenshot", "tour", "tilt"]),
    ("slow_push", "Slow push", "Camera moves",
     "A slow, steady push in with a slight drift: calm emphasis on a still.",
     ["zoom", "calm"]),
    ("dolly_push", "Dolly push", "Camera moves",
     "A firm push in that settles: draws the eye to the middle of the shot.",
     ["zoom", "push"]),
    ("pull_back", "Pull back", "Camera moves",
     "Starts close and eases back to the whole picture: a reveal.",
     ["zoom", "reveal"]),
    ("crash_zoom", "Crash zoom", "Camera moves",
     "A sudden zoom with a blur hit and a quick recoil: a punchline or a surprise.",
     ["zoom", "impact", "fast"]),
    ("pan_left", "Pan left", "Camera moves",
     "The view glides left across a slightly enlarged picture.",
     ["pan", "drift"]),
    ("pan_right", "Pan right", "Camera moves",
     "The view glides right across a slightly enlarged picture.",
     ["pan", "drift"]),
    ("tilt_up", "Tilt up", "Camera moves",
     "The view rises from the bottom of the picture to its top: tall shots and pages.",
     ["tilt", "vertical"]),
    ("ken_burns", "Ken Burns", "Camera moves",
     "A slow zoom with a diagonal drift: brings photographs to life.",
     ["photo", "zoom", "documentary"]),
    ("handheld", "Handheld", "Camera moves",
     "A gentle, never-repeating wobble, as if the camera were held by hand.",
     ["shake", "organic"]),
    ("orbit", "Orbit", "Camera moves",
     "The picture turns in depth from one side to the other, as if the camera circled it.",
     ["3d", "turn"]),
    ("tilt_in", "Tilt in", "Picture entrances",
     "The picture swings up from lying flat and fades in.",
     ["3d", "entrance"]),
    ("spin_in", "Spin in", "Picture entrances",
     "The picture turns and grows into place from small.",
     ["spin", "entrance"]),
    ("float_card", "Float card", "Picture entrances",
     "The picture becomes a rounded card with a shadow that floats and sways in depth.",
     ["card", "3d", "float"]),
    ("drop_in", "Drop in", "Picture entrances",
     "The picture falls in from above and springs to rest.",
     ["drop", "spring", "entrance"]),
]

# Depth-of-field looks on the selected layer: (look, name, use_when, tags).
FOCUS_LOOKS = [
    ("macro_band", "Macro band",
     "Tilts the layer back and keeps one soft lens of focus: a close-up, macro feel.",
     ["depth", "bokeh", "macro"]),
    ("spotlight", "Spotlight",
     "Keeps a wide spot sharp and softens the rest: points at one area.",
     ["depth", "focus"]),
    ("follow_click", "Follow click",
     "A round sharp spot that follows the recording's clicks; the rest is blurred.",
     ["clicks", "recording", "focus"]),
    ("miniature", "Miniature",
     "A sharp band with blurred edges and richer colour: the scene looks like a model.",
     ["tilt-shift", "toy"]),
]

# Entrances, exits and emphasis on the selected layer: (group, id word, display name, use_when,
# tags). The display name is what the motion builder knows the item by.
MOTIONS = [
    ("entrance", "fade", "Fade", "The layer fades in.", ["fade", "soft"]),
    ("entrance", "slide_up", "Slide up", "The layer rises a little into place as it fades in.",
     ["slide"]),
    ("entrance", "slide_down", "Slide down", "The layer drops a little into place as it fades in.",
     ["slide"]),
    ("entrance", "slide_left", "Slide left", "The layer moves in from the right as it fades in.",
     ["slide"]),
    ("entrance", "slide_right", "Slide right", "The layer moves in from the left as it fades in.",
     ["slide"]),
    ("entrance", "pop", "Pop", "The layer grows in with a small overshoot: playful and quick.",
     ["scale", "playful"]),
    ("entrance", "zoom_in", "Zoom in", "The layer shrinks from large into place as it fades in.",
     ["scale", "zoom"]),
    ("entrance", "blur_in", "Blur in", "The layer comes into focus as it fades in.",
     ["blur", "soft"]),
    ("entrance", "drop", "Drop", "The layer falls into place and bounces.",
     ["bounce", "playful"]),
    ("entrance", "spin_in", "Spin in", "The layer spins half a turn and grows into place.",
     ["spin", "rotation"]),
    ("exit", "fade", "Fade", "The layer fades out.", ["fade", "soft"]),
    ("exit", "slide_down", "Slide down", "The layer sinks a little as it fades out.", ["slide"]),
    ("exit", "slide_up", "Slide up", "The layer lifts a little as it fades out.", ["slide"]),
    ("exit", "slide_right", "Slide right", "The layer moves off to the right as it fades out.",
     ["slide"]),
    ("exit", "slide_left", "Slide left", "The layer moves off to the left as it fades out.",
     ["slide"]),
    ("exit", "zoom", "Zoom", "The layer grows toward the viewer as it fades out.",
     ["scale", "zoom"]),
    ("exit", "shrink", "Shrink", "The layer shrinks to nothing with a small wind-up.",
     ["scale", "playful"]),
    ("exit", "blur_out", "Blur out", "The layer goes out of focus as it fades out.",
     ["blur", "soft"]),
    ("exit", "spin_out", "Spin out", "The layer spins half a turn and shrinks away.",
     ["spin", "rotation"]),
    ("emphasis", "pulse", "Pulse", "The layer swells once and settles: a gentle nudge.",
     ["scale", "attention"]),
    ("emphasis", "shake", "Shake", "The layer shakes side to side: no, wrong, or an alarm.",
     ["shake", "attention"]),
    ("emphasis", "wiggle", "Wiggle", "The layer rocks back and forth a few times.",
     ["rotation", "playful"]),
    ("emphasis", "bounce", "Bounce", "The layer hops and lands a few times.",
     ["bounce", "playful"]),
    ("emphasis", "flash", "Flash", "The layer blinks on and off: look here.",
     ["opacity", "attention"]),
    ("emphasis", "swing", "Swing", "The layer swings like a sign on a hook and comes to rest.",
     ["rotation", "pendulum"]),
    ("emphasis", "heartbeat", "Heartbeat", "Two quick beats of growth: love, life, excitement.",
     ["scale", "love"]),
]

# The length the motion builder uses when none is asked for, in seconds.
MOTION_LENGTH = {"entrance": 0.5, "exit": 0.5, "emphasis": 0.6}
MOTION_GROUP = {"entrance": "Entrance", "exit": "Exit", "emphasis": "Emphasis"}

# Blur ramps on the selected layer: (style, name, animated, use_when, tags). A ramp that does not
# move takes no length.
BLUR_RAMPS = [
    ("ramp", "Blur ramp", False,
     "Blur that grows across the layer from one side: depth or a soft edge.", ["blur", "depth"]),
    ("sweep", "Blur sweep", True,
     "A band of blur sweeps across the layer and clears.", ["blur", "sweep"]),
    ("reveal", "Blur reveal", True,
     "The whole layer starts blurred and comes into focus.", ["blur", "reveal", "focus"]),
]

BLUR_LENGTH = 1.2

# Built-in transition looks on a cut: (kind, name, section, group, use_when, tags). The looks
# with variants list them as the model names them, first the default.
TRANSITIONS = [
    ("film_burn", "Film burn", "between", "Film & light",
     "The picture burns through like overheated film into the next clip.", ["film", "burn"]),
    ("light_leak", "Light leak", "between", "Film & light",
     "A wash of warm light floods the cut.", ["light", "warm"]),
    ("ink", "Ink", "between", "Print & paper",
     "Ink spreads across the frame and reveals the next clip.", ["ink", "paint"]),
    ("burnt_edges", "Burnt edges", "between", "Film & light",
     "Scorched edges close in and open on the next clip.", ["film", "burn"]),
    ("dissolve", "Dissolve", "between", "Between clips",
     "One clip melts into the next: the quiet default.", ["fade", "soft"]),
    ("dip_black", "Dip to black", "between", "Between clips",
     "Fades down to black and up again: a change of scene or time.", ["fade", "black"]),
    ("dip_white", "Dip to white", "between", "Between clips",
     "Fades through white: a flash of memory or a bright reset.", ["fade", "white"]),
    ("push_left", "Push left", "between", "Moves",
     "The next clip pushes the last one out to the left.", ["push", "slide"]),
    ("push_right", "Push right", "between", "Moves",
     "The next clip pushes the last one out to the right.", ["push", "slide"]),
    ("push_up", "Push up", "between", "Moves",
     "The next clip pushes the last one out upward.", ["push", "slide"]),
    ("push_down", "Push down", "between", "Moves",
     "The next clip pushes the last one out downward.", ["push", "slide"]),
    ("slide_left", "Slide left", "between", "Moves",
     "The next clip slides in from the right over the last one.", ["slide"]),
    ("slide_right", "Slide right", "between", "Moves",
     "The next clip slides in from the left over the last one.", ["slide"]),
    ("slide_up", "Slide up", "between", "Moves",
     "The next clip slides up over the last one.", ["slide"]),
    ("slide_down", "Slide down", "between", "Moves",
     "The next clip slides down over the last one.", ["slide"]),
    ("wipe_right", "Wipe right", "between", "Graphic cuts",
     "A straight edge wipes the next clip in from the left.", ["wipe"]),
    ("wipe_left", "Wipe left", "between", "Graphic cuts",
     "A straight edge wipes the next clip in from the right.", ["wipe"]),
    ("blur", "Blur", "between", "Between clips",
     "The last clip blurs away and the next one comes into focus.", ["blur", "soft"]),
    ("spin", "Spin", "between", "Moves",
     "The picture spins through the cut.", ["spin", "energetic"]),
    ("film_erase", "Film erase", "between", "Film & light",
     "The last clip is scratched away like erased film.", ["film", "texture"]),
    ("neon_burn", "Neon burn", "between", "Film & light",
     "A neon glow burns across the cut.", ["neon", "glow"]),
    ("scribble", "Scribble", "between", "Graphic cuts",
     "Hand-drawn strokes cover the frame and clear on the next clip.", ["hand-drawn"]),
    ("light_scrawl", "Light scrawl", "between", "Film & light",
     "Strokes of light are drawn across the cut.", ["light", "hand-drawn"]),
    ("analog_flash", "Analog flash", "between", "Film & light",
     "A camera-style flash with a flicker of film.", ["flash", "film"]),
    ("prism_flare", "Prism flare", "between", "Film & light",
     "A prism of coloured light flares across the cut.", ["flare", "colour"]),
    ("speed_ramp", "Speed ramp", "between", "Moves",
     "The last clip speeds up into the cut and the next one eases out of it.",
     ["speed", "energetic"]),
    ("zoom_in", "Zoom in", "zooms", "Moves",
     "Zooms into the last clip and out of the next: forward momentum.", ["zoom"]),
    ("zoom_out", "Zoom out", "zooms", "Moves",
     "Zooms back out of the last clip into the next.", ["zoom"]),
]

TRANSITION_VARIANTS = {
    "film_burn": ["amber", "crimson", "golden", "violet"],
    "light_leak": ["warm", "rose", "sunset", "teal_orange"],
    "burnt_edges": ["centre", "spots", "edges", "corner"],
    "ink": ["drop", "splatter", "wash", "brush"],
    "speed_ramp": ["smooth", "rush", "whip", "flash"],
}

TRANSITION_LENGTH = 1.0

# Styled titles: (id, name, group, paper, text-layer settings, entrance, blur ramp, use_when,
# tags). The entrance keys are microseconds from the title's start.
FADE_UP = {"opacity": [{"time": 0, "value": 0, "easing": "ease_in_out"},
                       {"time": 500000, "value": 1, "easing": "linear"}]}
SETTLE = {"scale": [{"time": 0, "value": 1.12, "easing": "expo_out"},
                    {"time": 700000, "value": 1, "easing": "linear"}],
          "opacity": [{"time": 0, "value": 0, "easing": "ease_in_out"},
                      {"time": 300000, "value": 1, "easing": "linear"}]}
DRAW_ON = {"progress": [{"time": 0, "value": 0, "easing": "ease_in_out"},
                        {"time": 600000, "value": 1, "easing": "linear"}]}
TEXT_STYLES = [
    ("text.editorial", "Editorial", "Print", "#F4EFE6",
     {"text": "The Quiet Issue", "size": 96, "weight": 400, "italic": True, "tracking": 0.02,
      "color": "#1E1A16"}, FADE_UP, None,
     "A calm serif-like italic title on warm paper: essays, interviews, slow openings.",
     ["paper", "calm", "print"]),
    ("text.magazine_cover", "Magazine cover", "Print", "#C8372D",
     {"text": "COVER STORY", "size": 180, "weight": 900, "tracking": -0.02, "color": "#FFFFFF"},
     SETTLE, None, "A heavy white headline on a red cover page: the big reveal of a story.",
     ["paper", "bold", "print"]),
    ("text.poster_block", "Poster block", "Bold", None,
     {"text": "BIG NEWS", "size": 200, "weight": 900, "tracking": -0.02, "line_height": 0.9,
      "color": "#FFFFFF"}, SETTLE, None,
     "Two heavy words that fill the frame and settle into place: announcements.",
     ["bold", "poster"]),
    ("text.swiss_grid", "Swiss grid", "Print", "#E9E6DF",
     {"text": "Form follows function", "size": 84, "weight": 700, "align": "left",
      "color": "#111111"}, FADE_UP, None,
     "A flush-left bold line on pale paper: design talks and clear statements.",
     ["paper", "grid", "clean"]),
    ("text.chapter_numeral", "Chapter numeral", "Chapters", None,
     {"text": "01", "size": 260, "weight": 200, "tracking": 0.05, "color": "#FFFFFF"},
     FADE_UP, None, "A large thin number that opens a chapter or a step.",
     ["chapter", "number", "thin"]),
    ("text.outline", "Outline", "Lines", None,
     {"text": "Timeline", "size": 120, "weight": 300, "tracking": 0.2, "fill": False,
      "stroke": "#FFFFFF", "stroke_width": 3}, DRAW_ON, None,
     "Hollow letters drawn on by their outline: light, technical titles.",
     ["outline", "stroke", "draw"]),
    ("text.headline_box", "Headline box", "Bold", None,
     {"text": "Breaking", "size": 110, "weight": 800, "color": "#111111",
      "box_color": "#FFD23F"}, SETTLE, None,
     "Dark words on a bright box: a headline that must be read at a glance.",
     ["box", "news", "bold"]),
    ("text.blurred", "Blurred", "Soft", None,
     {"text": "Out of focus", "size": 140, "weight": 600, "color": "#FFFFFF"}, FADE_UP,
     {"amount": 24, "start": 0.55, "end": 0.95},
     "A title whose lower part melts into blur: dreamy or mysterious moods.",
     ["blur", "soft", "dreamy"]),
]

TEXT_STYLE_LENGTH = 3.0

# Text styles that are labels rather than titles: (id, name, group, args, enter, use_when,
# tags).
LABEL_STYLES = [
    ("text.boxed_label", "Boxed label", "Callouts",
     {"text": "NEW FEATURE", "size": 44, "weight": 800, "tracking": 0.06, "color": "#FFFFFF",
      "box_color": "#2F6BFF"}, SETTLE,
     "Short capitals in a solid box: name a feature or a part of the shot.",
     ["label", "box"]),
]


def text_style_values(args):
    return [{"name": "text", "label": "Text", "kind": "text", "default": args["text"],
             "max": 120},
            {"name": "color", "label": "Colour", "kind": "colour",
             "default": args.get("color", args.get("stroke", "#FFFFFF"))},
            {"name": "length", "label": "Length", "kind": "seconds",
             "default": TEXT_STYLE_LENGTH, "min": 0.5, "max": 30.0}]


# Procedural overlays drawn over the whole frame: (generator, name, group, use_when, tags).
OVERLAYS = [
    ("glow_orbs", "Glow orbs", "Light", "Soft coloured orbs drift behind or over the shot.",
     ["glow", "soft"]),
    ("light_leak", "Light leak", "Light", "Warm light bleeds in from the edge, as on film.",
     ["film", "warm"]),
    ("bokeh", "Bokeh", "Light", "Out-of-focus discs of light float across the frame.",
     ["lights", "dreamy"]),
    ("grain", "Grain", "Texture", "Fine moving film grain over everything.", ["film", "texture"]),
    ("scanline", "Scanlines", "Texture", "Thin moving lines, as on an old screen.",
     ["retro", "screen"]),
    ("glitch_strips", "Glitch strips", "Texture", "Bands of the picture slip and flicker.",
     ["glitch", "digital"]),
    ("stripes", "Stripes", "Patterns", "Bold moving stripes: energetic backdrops.",
     ["pattern", "bold"]),
    ("truchet", "Truchet tiles", "Patterns", "A maze of curved tiles that shifts over time.",
     ["pattern", "tiles"]),
    ("dot_grid", "Dot grid", "Patterns", "A quiet grid of dots: technical backdrops.",
     ["pattern", "grid"]),
    ("hexagons", "Hexagons", "Patterns", "A honeycomb that pulses gently.",
     ["pattern", "tech"]),
    ("perspective_grid", "Perspective grid", "Patterns",
     "A floor grid running to the horizon: retro and sci-fi looks.", ["grid", "retro"]),
    ("rings", "Rings", "Shapes", "Rings ripple out from the middle.", ["rings", "pulse"]),
    ("ripple", "Ripple", "Shapes", "Water-like ripples spread across the frame.",
     ["water", "calm"]),
    ("waveform", "Waveform", "Sound", "A moving sound wave across the frame.",
     ["audio", "wave"]),
    ("flow_field", "Flow field", "Shapes", "Streams of particles follow an invisible current.",
     ["particles", "flow"]),
    ("particle_sphere", "Particle sphere", "Particles", "A turning globe made of points.",
     ["particles", "3d"]),
    ("particle_torus", "Particle torus", "Particles", "A turning ring made of points.",
     ["particles", "3d"]),
    ("burst", "Burst", "Shapes", "Rays burst out from the middle: a reveal or a win.",
     ["burst", "energy"]),
    ("starfield", "Starfield", "Particles", "Stars rush past, as through space.",
     ["space", "speed"]),
    ("confetti", "Confetti", "Particles", "Confetti falls over the shot: celebrations.",
     ["party", "celebrate"]),
    ("spiral", "Spiral", "Shapes", "A slowly turning spiral: hypnotic transitions.",
     ["spiral", "hypnotic"]),
    ("orbits", "Orbits", "Shapes", "Dots circle on their orbits: systems and networks.",
     ["orbit", "tech"]),
    ("matrix_rain", "Code rain", "Texture", "Columns of characters rain down the screen.",
     ["code", "digital"]),
    ("radar", "Radar", "Shapes", "A radar sweep turns over the frame.", ["scan", "tech"]),
]

OVERLAY_LENGTH = 3.0


def overlay_values():
    return [{"name": "color", "label": "Colour", "kind": "colour", "default": "#F2EDE4"},
            {"name": "accent", "label": "Accent", "kind": "colour", "default": "#E8583A"},
            {"name": "density", "label": "Density", "kind": "slider", "default": 1.0,
             "min": 0.1, "max": 8.0},
            {"name": "speed", "label": "Speed", "kind": "slider", "default": 1.0,
             "min": 0.0, "max": 8.0},
            {"name": "length", "label": "Length", "kind": "seconds", "default": OVERLAY_LENGTH,
             "min": 0.5, "max": 60.0}]


# Device mockups around the selected layer: (device, name, use_when, tags).
DEVICES = [
    ("phone", "Phone", "The layer inside a phone: apps and vertical screen recordings.",
     ["mobile", "app"]),
    ("laptop", "Laptop", "The layer on a laptop screen: web apps and desktop software.",
     ["computer", "web"]),
    ("tablet", "Tablet", "The layer inside a tablet: reading, drawing and tablet apps.",
     ["ipad", "app"]),
    ("desktop", "Desktop", "The layer on a desktop monitor: wide software screens.",
     ["monitor", "computer"]),
    ("browser", "Browser", "The layer in a browser window: websites and web apps.",
     ["web", "window"]),
]


def device_values():
    return [{"name": "fit", "label": "Fit", "kind": "choice", "default": "fill",
             "options": ["fill", "fit"]},
            {"name": "finish", "label": "Finish", "kind": "choice", "default": "dark",
             "options": ["dark", "silver"]},
            {"name": "tilt", "label": "Tilt", "kind": "choice", "default": "none",
             "options": ["none", "left", "right", "back"]},
            {"name": "entrance", "label": "Entrance", "kind": "choice", "default": "none",
             "options": ["none", "rise", "scale", "swing"]}]


# Colour looks on the selected video: (look id, grade look, name, authored grade, use_when,
# tags). The stylised looks at the end are graded by their own values (ours).
LOOKS = [
    ("none", "none", "No look", None, "Takes a look off: the picture as it was shot.",
     ["reset"]),
    ("cinematic", "cinematic", "Cinematic", None,
     "Deeper contrast and cooler shadows, as in a film.", ["film", "contrast"]),
    ("vibrant", "vibrant", "Vibrant", None, "Richer colour for bright, upbeat footage.",
     ["colour", "bright"]),
    ("cool", "cool", "Cool", None, "A cool blue cast: calm, technical or wintry.",
     ["blue", "calm"]),
    ("fade", "fade", "Fade", None, "Lifted blacks and softer colour: nostalgic.",
     ["soft", "retro"]),
    ("soft", "soft", "Soft", None, "Gentle contrast for faces and interviews.",
     ["portrait", "gentle"]),
    ("night", "night", "Night", None, "Dark and blue, as if shot at night.",
     ["dark", "blue"]),
    ("warm", "warm", "Warm", None, "A warm golden cast: friendly and inviting.",
     ["orange", "friendly"]),
    ("crisp", "crisp", "Crisp", None, "Clean whites and firm contrast: product shots.",
     ["clean", "sharp"]),
    ("mono", "mono", "Mono", None, "Black and white.", ["black and white"]),
    ("teal-orange", "teal-orange", "Teal & orange", None,
     "Teal shadows and orange skin: the blockbuster look.", ["film", "colour"]),
    ("bleach", "bleach", "Bleach bypass", None, "Silvery, low-colour and hard: gritty scenes.",
     ["gritty", "desaturated"]),
    ("golden", "golden", "Golden hour", None, "The glow of late afternoon sun.",
     ["sun", "warm"]),
    ("film", "film", "Film", None, "The colour and softness of film stock.", ["film"]),
    ("noir", "noir", "Noir", None, "Hard black and white with deep shadows.",
     ["black and white", "drama"]),
    ("vintage", "vintage", "Vintage", None, "Faded, warm colour of old prints.",
     ["retro", "warm"]),
    ("punchy", "punchy", "Punchy", None, "Strong contrast and colour: sport and action.",
     ["contrast", "bold"]),
    ("moody", "moody", "Moody", None, "Dark, muted and heavy: serious stories.",
     ["dark", "drama"]),
    ("pastel", "pastel", "Pastel", None, "Light, airy, sugared colour.", ["light", "soft"]),
    ("sunset", "sunset", "Sunset", None, "Pink and orange evening light.", ["warm", "pink"]),
    ("arctic", "arctic", "Arctic", None, "Icy whites and blue shadows.", ["cold", "blue"]),
    ("matte", "matte", "Matte", None, "Flat, lifted blacks: editorial footage.",
     ["flat", "editorial"]),
    ("neon", "neon", "Neon", None, "Saturated magenta and cyan: night-life and tech.",
     ["neon", "colour"]),
    ("sepia", "sepia", "Sepia", None, "Brown-toned like an old photograph.",
     ["old", "brown"]),
    ("duotone", "none", "Duotone", {"gradient_map": {"stops": ["#1B1F5E", "#FF6F61"],
                                                    "mix": 100}},
     "The picture in two colours: posters and bold brand moments.", ["two colours", "poster"]),
    ("tritone", "none", "Tritone", {"gradient_map": {"stops": ["#14213D", "#E5989B",
                                                               "#FFF1D0"], "mix": 100}},
     "Three colours from shadow to light: stylish, printed feel.", ["three colours", "print"]),
    ("infrared", "none", "Infrared", {"gradient_map": {"stops": ["#2B0A3D", "#D7263D",
                                                                 "#FFE8F0"], "mix": 85},
                                      "contrast": 20},
     "Pink and crimson false colour, as on infrared film.", ["false colour", "surreal"]),
    ("thermal", "none", "Thermal", {"gradient_map": {"stops": ["#000033", "#5B00A6",
                                                               "#FF2A00", "#FFC300",
                                                               "#FFFFFF"], "mix": 100}},
     "A heat camera's colours, from cold blue to hot white.", ["heat", "camera"]),
    ("poster", "none", "Poster", {"posterize": {"levels": 4, "smooth": 0.1, "mix": 100},
                                  "contrast": 15},
     "Flat bands of colour, as in a screen print.", ["posterize", "print"]),
    ("pop_art", "none", "Pop art", {"posterize": {"levels": 3, "smooth": 0, "mix": 100},
                                    "saturation": 60, "contrast": 30},
     "Loud, flat, saturated colour: comics and pop posters.", ["comic", "colour"]),
    ("film_stock", "film", "Film stock", {"grain": {"amount": 35, "size": 1.4, "color": False},
                                          "blacks": 8},
     "Film colour with visible grain and lifted blacks.", ["film", "grain"]),
]


# Single grade effects on the selected video: (effect, name, grade, use_when, tags).
GRADE_EFFECTS = [
    ("vignette", "Vignette", {"vignette": 40}, "Darkened corners draw the eye to the middle.",
     ["corners", "focus"]),
    ("blur", "Blur", {"blur": 8}, "Softens the whole picture: backgrounds behind text.",
     ["soft", "background"]),
    ("fisheye", "Fisheye", {"fisheye": 35}, "A lens bulge, as from a wide action camera.",
     ["lens", "bulge"]),
    ("gradient_map", "Gradient map", {"gradient_map": {"stops": ["#0B132B", "#5BC0BE"],
                                                      "mix": 100}},
     "Maps the picture's light and dark onto two colours.", ["colour", "map"]),
    ("posterize", "Posterize", {"posterize": {"levels": 5, "smooth": 0, "mix": 100}},
     "Reduces the picture to a few bands of colour.", ["bands", "print"]),
    ("grain", "Grain", {"grain": {"amount": 30, "size": 1.2, "color": False}},
     "Adds moving film grain.", ["film", "texture"]),
]


# ---- recipes: items that build a scene of their own layers ----

# The length a recipe builds when none is asked for, in seconds (the recipe's own length).
RECIPE_SECONDS = {
    0.8: ["flash_cut", "wipe", "iris", "blinds", "doors", "push_up", "glitch_cut", "whip_pan"],
    1.2: ["blinds_slice"],
    1.5: ["light_leak", "theme_sweep", "stamp"],
    1.8: ["letterform_zoom", "countdown"],
    1.0: ["punch_in"],
    4.0: ["product_title", "presenter_card", "moment_title", "checklist", "callout",
          "feature_display", "end_cta", "saas_scene", "tier_list", "head_orbit", "reel_pile",
          "versus", "reel_carousel", "headline_wall", "reel_wall", "corner_push",
          "message_stack", "red_collage", "pastel_room", "pinned_pills", "film_timeline",
          "split_sticker", "small_element", "chip_set"],
    5.0: ["comment_reply"],
    6.0: ["gallery_wall", "aurora", "clip_compare", "audio_card"],
}


def recipe_seconds(recipe):
    for seconds, recipes in RECIPE_SECONDS.items():
        if recipe in recipes:
            return seconds
    return 3.0


def text_value(name, label, default, limit=120):
    return {"name": name, "label": label, "kind": "text", "default": default, "max": limit}


def colour_value(name, label):
    # Empty: the recipe's own colour (or the brand kit's).
    return {"name": name, "label": label, "kind": "colour", "default": ""}


def recipe_length(recipe, low=0.5, high=30.0):
    return {"name": "length", "label": "Length", "kind": "seconds",
            "default": recipe_seconds(recipe), "min": low, "max": high}


# Styled headline recipes that also take a font: (recipe, name, default text, use_when, tags).
TITLE_RECIPES = [
    ("chrome", "Chrome", "LAUNCH", "A big launch word in polished metal.",
     ["premium", "material"]),
    ("gold_foil", "Gold foil", "GOLDEN", "A word stamped in shining gold: awards and premieres.",
     ["premium", "material", "gold"]),
    ("gradient_headline", "Gradient headline", "Built for speed",
     "A bold headline filled with a sweeping colour gradient: modern product openers.",
     ["gradient", "bold"]),
    ("retro_extrude", "Retro extrude", "RETRO", "Chunky letters with a deep coloured extrusion.",
     ["retro", "3d"]),
    ("sticker", "Sticker", "WOW", "A word cut out like a sticker with a white edge: playful.",
     ["playful", "sticker"]),
    ("double_outline", "Double outline", "ECHO", "Letters traced twice in outline: bold posters.",
     ["outline", "poster"]),
    ("picture_in_type", "Picture in type", "EXPLORE",
     "Big letters filled with colour and light: travel and lifestyle openers.",
     ["fill", "poster"]),
    ("glass_title", "Glass title", "Clarity", "A title on a frosted glass pane.",
     ["glass", "modern"]),
]


def title_recipe_values(recipe, text):
    return [text_value("text", "Text", text), {"name": "font", "label": "Font", "kind": "font",
                                              "default": ""},
            colour_value("color", "Colour"), colour_value("accent", "Accent"),
            recipe_length(recipe)]


# Built-in words-and-lines recipes: (id, recipe, section, group, name, default text, extra
# values, use_when, tags). Extra values: "words" (a word list) or "values" (a number).
SHOT_RECIPES = [
    ("text.line_reveal", "line_reveal", "kinetic", "Reveals", "Line reveal", "Make it move", [],
     "Each line rises out of a mask one after another.", ["reveal", "lines"]),
    ("text.kinetic_stack", "kinetic_stack", "kinetic", "Word by word", "Kinetic stack",
     "Make it move", ["words"], "Words stack up one by one in bold blocks.",
     ["stack", "bold"]),
    ("text.word_cycle", "word_cycle", "kinetic", "Word by word", "Word cycle", "Made for",
     ["words"], "A fixed lead-in with the last word cycling through a list.",
     ["cycle", "words"]),
    ("text.karaoke_fill", "karaoke_fill", "kinetic", "Word by word", "Karaoke fill",
     "Make it move", [], "The words fill with colour as if sung along.",
     ["karaoke", "fill"]),
    ("text.typewriter", "typewriter", "kinetic", "Letter by letter", "Typewriter",
     "Make it move", [], "The letters type on one at a time with a cursor.",
     ["typing", "letters"]),
    ("text.marker_underline", "marker_underline", "labels", "Callouts", "Marker underline",
     "Make it move", [], "A hand-drawn marker line sweeps under the words.",
     ["marker", "underline"]),
    ("text.title_to_label", "title_to_label", "labels", "Callouts", "Title to label",
     "Make it move", [], "A big title that shrinks into a small label in the corner.",
     ["label", "corner"]),
    ("text.counter", "counter", "labels", "Numbers", "Counter", "Make it move", ["values"],
     "A number that counts up to its target.", ["number", "count"]),
    ("text.countdown", "countdown", "labels", "Numbers", "Countdown", "Make it move", [],
     "Big numbers count down to the start.", ["number", "countdown"]),
    ("overlay.spotlight", "spotlight", "overlays", "Light", "Spotlight", "Make it move", [],
     "A soft spotlight sweeps across the frame and settles.", ["light", "focus"]),
    ("overlay.sheen", "sheen", "overlays", "Light", "Sheen", "Make it move", [],
     "A band of light glints across the frame.", ["light", "shine"]),
    ("overlay.aurora", "aurora", "overlays", "Light", "Aurora", "Make it move", [],
     "Slow curtains of coloured light drift behind the shot.", ["light", "colour"]),
    ("overlay.frame_draw", "frame_draw", "overlays", "Frame", "Frame draw", "Make it move", [],
     "A thin frame draws itself around the picture.", ["frame", "line"]),
    ("overlay.theme_sweep", "theme_sweep", "overlays", "Light", "Theme sweep", "Make it move",
     [], "A wash of the accent colour sweeps over the frame.", ["colour", "sweep"]),
    ("graphic.outro_cta", "outro_cta", "presets", "Outros", "Outro call to action",
     "Make it move", [], "The closing line with a button under it: the end of a video.",
     ["outro", "cta"]),
    ("graphic.brand_frame", "brand_frame", "presets", "Outros", "Brand frame",
     "Make it move", [], "The shot framed in the brand's colour with the name on the frame.",
     ["brand", "frame"]),
]

# Headline styles among the shot recipes, which also take a font and a subtitle.
STYLED_SHOT_RECIPES = {"scribble_circle", "pill_badge", "cinematic_wide"}
STYLED_SHOTS = [
    ("text.scribble_circle", "scribble_circle", "labels", "Callouts", "Scribble circle", "THIS",
     "A hand-drawn circle scribbles around the word.", ["hand-drawn", "circle"]),
    ("text.pill_badge", "pill_badge", "labels", "Callouts", "Pill badge", "NEW",
     "A short word in a rounded pill: new, live, beta.", ["badge", "pill"]),
    ("overlay.cinematic_wide", "cinematic_wide", "overlays", "Frame", "Cinematic wide",
     "Chapter one", "Black bars close in to a wide frame with a title: film openers.",
     ["letterbox", "film"]),
]


def shot_values(recipe, text, extra, styled):
    values = [text_value("text", "Text", text)]
    if styled:
        values.append({"name": "font", "label": "Font", "kind": "font", "default": ""})
    if "words" in extra:
        values.append({"name": "words", "label": "Words", "kind": "list",
                       "default": "fast, smart, yours"})
    if "values" in extra:
        values.append({"name": "values", "label": "Target", "kind": "number",
                       "default": "1000"})
    values += [colour_value("color", "Colour"), colour_value("accent", "Accent"),
               recipe_length(recipe)]
    return values


# Scene recipes with one look per item; each item fixes `style` to its look. Per family: the
# recipe, the id prefix, the tab section, the group, the values it reads and its looks as
# (look, name, use_when, tags).
def values_of(*fields):
    out = []
    for field in fields:
        if field[0] == "colour":
            out.append(colour_value(field[1], field[2]))
        elif field[0] == "list":
            out.append({"name": field[1], "label": field[2], "kind": "list", "default": field[3]})
        else:
            out.append(text_value(field[1], field[2], field[3],
                                  field[4] if len(field) > 4 else 120))
    return out


PRODUCT_LOOKS = [
    ("classic_stack", "Classic stack", "Brand, model and type stacked plainly."),
    ("accent_bar", "Accent bar", "A coloured bar beside the product's three lines."),
    ("pill_divider", "Pill divider", "The brand and type split by a small pill."),
    ("staircase", "Staircase", "The three lines stepped like stairs."),
    ("centered_serif", "Centred serif", "A calm, centred serif treatment."),
    ("mono_terminal", "Mono terminal", "The product written as a terminal line."),
    ("index_number", "Index number", "A big index number before the product's name."),
    ("frosted_glass", "Frosted glass", "The product's name on a frosted glass card."),
    ("gradient_model", "Gradient model", "The model name filled with a gradient."),
    ("highlighter", "Highlighter", "The model name marked with a highlighter."),
    ("right_aligned", "Right aligned", "The three lines set flush right."),
    ("white_card", "White card", "The product on a clean white card."),
    ("condensed_bold", "Condensed bold", "Tall, condensed, heavy letters."),
    ("luxury_hairline", "Luxury hairline", "Wide spacing between fine hairlines."),
    ("spec_label", "Spec label", "The product as a technical spec label."),
    ("heavy_display", "Heavy display", "One heavy display line for the model."),
    ("neon_glow", "Neon glow", "The model name glowing like a neon tube."),
    ("icon_spec_line", "Icon spec line", "An icon before a line of specs."),
    ("editorial_italic", "Editorial italic", "An italic, magazine-like name."),
    ("tab_lower_third", "Tab lower third", "A lower third with a coloured tab."),
]

PRESENTER_LOOKS = [
    ("pill_lower_third", "Pill lower third", "A slim pill with the person's name and role."),
    ("portrait_card", "Portrait card", "A card with the person's photo above their name."),
    ("staircase_lower_third", "Staircase lower third", "Name, role and company stepped."),
    ("centered_profile", "Centred profile", "A centred profile with photo and name."),
    ("split_card", "Split card", "Photo on one side, name and role on the other."),
    ("editorial_minimal", "Editorial minimal", "A quiet, editorial name and role."),
    ("photo_poster", "Photo poster", "The person's photo as a poster with their name."),
    ("overlap_bar", "Overlap bar", "Two overlapping bars with name and role."),
    ("right_aligned_rule", "Right aligned rule", "Name and role flush right by a rule."),
    ("color_block", "Colour block", "The name on a bold block of colour."),
    ("frosted_glass", "Frosted glass", "The name on a frosted glass card."),
    ("mono_id_badge", "Mono ID badge", "The person as a monospaced ID badge."),
]

MOMENT_LOOKS = [
    ("big_quote", "Big quote", "One big quotation with its source."),
    ("full_bleed_bands", "Full-bleed bands", "Slogan words in bands across the whole frame."),
    ("strikethrough_correction", "Strikethrough correction",
     "An old price struck through and the new one beside it."),
    ("big_stat", "Big stat", "One big number with its unit and a line of context."),
    ("numbered_steps", "Numbered steps", "A short row of numbered steps."),
    ("pros_and_cons", "Pros and cons", "Two columns: what's good and what isn't."),
    ("hook_question", "Hook question", "A question with answer chips: the opening hook."),
    ("photo_filled_text", "Photo-filled text", "A word filled with colour and light."),
]

FEATURE_LOOKS = [
    ("classic_stack", "Classic stack", "The feature's heading over its description."),
    ("accent_bar", "Accent bar", "A coloured bar beside the feature."),
    ("icon_left", "Icon left", "An icon to the left of the feature."),
    ("icon_top", "Icon top", "An icon above the feature."),
    ("number_step", "Number step", "A step number before the feature."),
    ("feature_tag", "Feature tag", "A tag like NEW FEATURE above the heading."),
    ("staircase", "Staircase", "Heading and description stepped."),
    ("frosted_glass", "Frosted glass", "The feature on a frosted glass card."),
    ("white_card", "White card", "The feature on a clean white card."),
    ("brand_card", "Brand card", "The feature on a card in the brand's colour."),
    ("centered_serif", "Centred serif", "A calm, centred serif feature."),
    ("right_aligned", "Right aligned", "The feature set flush right."),
    ("two_column", "Two column", "Heading and description side by side."),
    ("bottom_band", "Bottom band", "The feature in a band along the bottom."),
    ("highlighter", "Highlighter", "The heading marked with a highlighter."),
    ("condensed_bold", "Condensed bold", "A tall, condensed, heavy heading."),
    ("mono_terminal", "Mono terminal", "The feature written as a terminal line."),
    ("editorial_italic", "Editorial italic", "An italic, magazine-like feature."),
    ("stat_feature", "Stat feature", "A big number that sums the feature up."),
    ("tab_lower_third", "Tab lower third", "A lower third with a coloured tab."),
]

CHECKLIST_LOOKS = [
    ("ticking", "Ticking", "Items tick off one after another."),
    ("numbered", "Numbered", "Numbered tips, one at a time."),
    ("countdown", "Countdown", "A top-N list counting down to number one."),
    ("pros_cons", "Pros and cons", "Two columns of pros and cons."),
    ("timeline", "Timeline", "Chapter markers along a timeline."),
    ("progress", "Progress", "A card whose bar fills as items are done."),
    ("staggered", "Staggered", "A gear list whose items come in staggered."),
    ("side_panel", "Side panel", "A side panel listing the video's sections."),
]

CALLOUT_LOOKS = [
    ("arrow_label", "Arrow label", "A hand-drawn arrow points at a spot with a label."),
    ("circle", "Circle", "A circle is drawn around a spot."),
    ("spotlight", "Spotlight", "The picture dims around one bright spot."),
    ("pointer", "Pointer", "A pointer card with an elbow line to the spot."),
    ("tooltip", "Tooltip", "A tooltip card pops up over the spot."),
    ("pins", "Pins", "Numbered pins with a legend."),
]

END_CTA_LOOKS = [
    ("store_badges", "Store badges", "App Store and Play badges under the app's name."),
    ("badges_rating", "Badges and rating", "Store badges with the app's star rating."),
    ("qr_scan", "QR scan", "A code to scan with the phone, and where it leads."),
    ("app_listing", "App listing", "The app as a store listing with its button."),
    ("install_banner", "Install banner", "A banner asking to install the app."),
    ("platform_chips", "Platform chips", "The platforms the app runs on, as chips."),
    ("phone_end_card", "Phone end card", "The app's last screen on a phone, with a button."),
    ("download_button", "Download button", "One big download button."),
    ("start_free_trial", "Start free trial", "A button to start the free trial."),
    ("book_demo", "Book a demo", "A button to book a demo."),
    ("dual_buttons", "Two buttons", "Two choices side by side."),
    ("url_cursor", "Link and cursor", "The address, and a cursor that clicks it."),
    ("promo_code", "Promo code", "A discount code to copy."),
    ("price_offer", "Price offer", "The price, the old price and the offer."),
    ("social_proof", "Social proof", "A rating and a line of praise."),
    ("feature_ticks", "Feature ticks", "Ticked features above the button."),
    ("link_in_bio", "Link in bio", "Points at the link in the profile."),
    ("shop_now", "Shop now", "The product and a shop button."),
    ("swipe_up", "Swipe up", "An arrow and a prompt to swipe up."),
    ("follow_card", "Follow card", "The handle and a follow button."),
    ("comment_link", "Comment for the link", "Asks for a comment word to get the link."),
    ("like_share_save", "Like, share, save", "The three buttons, one after another."),
    ("subscribe_bell", "Subscribe and bell", "Subscribe, then ring the bell."),
    ("limited_time", "Limited time", "The offer with the time it ends."),
    ("logo_end_card", "Logo end card", "The logo, the name and a line."),
    ("watch_next", "Watch next", "A card pointing at the next video."),
    ("social_handles", "Social handles", "The handles on each platform."),
    ("thanks_watching", "Thanks for watching", "A warm closing thank-you."),
]

GALLERY_LOOKS = [
    ("diagonal_wall", "Diagonal wall", "A wall of pictures tilted on the diagonal."),
    ("staggered_columns", "Staggered columns", "Columns of pictures sliding at their own pace."),
    ("diamond_grid", "Diamond grid", "Pictures in a grid of diamonds."),
    ("diagonal_ribbons", "Diagonal ribbons", "Ribbons of pictures running on the diagonal."),
    ("card_fan", "Card fan", "Pictures fanned out like cards."),
    ("cascade_deck", "Cascade deck", "A deck of pictures cascading down."),
    ("tilted_browsers", "Tilted browsers", "Browser windows tilted in depth."),
    ("tilted_phones", "Tilted phones", "Phones tilted in depth."),
    ("diagonal_cut_hero", "Diagonal cut hero", "One hero picture cut on the diagonal."),
    ("bento_showcase", "Bento showcase", "A bento grid of pictures."),
    ("salon_wall", "Salon wall", "Pictures hung close together like a salon."),
    ("polaroid_scatter", "Polaroid scatter", "Instant prints scattered on a table."),
    ("layered_screens", "Layered screens", "Screens layered in depth."),
    ("component_wall", "Component wall", "A wall of interface parts."),
    ("floating_dashboard", "Floating dashboard", "Dashboard panels floating in depth."),
    ("app_flow", "App flow", "App screens in the order of a flow."),
    ("light_dark", "Light and dark", "The same screens in light and dark."),
    ("style_guide_board", "Style guide board", "A board of colours, type and parts."),
    ("icon_grid_spotlight", "Icon grid spotlight", "A grid of icons with one in the light."),
    ("app_icon_wall", "App icon wall", "A wall of app icons."),
    ("icon_orbit", "Icon orbit", "Icons orbiting the middle."),
    ("icon_anatomy", "Icon anatomy", "One icon taken apart."),
    ("dock_showcase", "Dock showcase", "Icons in a dock, one lifted."),
    ("integration_rows", "Integration rows", "Rows of integration logos."),
]

# Promotional scenes whose look is built: (id, style, group, name, use_when, tags).
SCENE_LOOKS = [
    ("graphic.comment.comment_wall", "comment_wall", "Comment replies", "Comment wall",
     "One highlighted comment in front of a wall of comments.", ["comment", "social"]),
    ("graphic.element.chapter_progress", "chapter_progress", "Small elements",
     "Chapter progress", "A segmented bar with the chapter's title above it.",
     ["chapters", "progress"]),
    ("graphic.saas.money_back_seal", "money_back_seal", "SaaS · Proof", "Money-back seal",
     "A spinning guarantee seal that pops in.", ["guarantee", "badge"]),
    ("graphic.saas.directions_route", "directions_route", "SaaS · Local", "Directions route",
     "A route draws itself across a city map to a pin.", ["map", "route"]),
]

# Scene families: (recipe, id prefix, section, group, looks, values, tags).
LOOK_FAMILIES = [
    ("product_title", "text.product.", "titles", "Product titles", PRODUCT_LOOKS,
     values_of(("text", "brand", "Brand", "Quillmont"), ("text", "model", "Model", "Studio 2"),
               ("text", "product_type", "Type", "Screen recorder and editor"),
               ("colour", "color", "Colour"), ("colour", "accent", "Accent")),
     ["product", "title"]),
    ("presenter_card", "text.presenter.", "titles", "Presenter cards", PRESENTER_LOOKS,
     values_of(("text", "name", "Name", "Maya Lindqvist"),
               ("text", "designation", "Role", "Head of Product"),
               ("text", "company", "Company", "Quillmont"),
               ("colour", "color", "Colour"), ("colour", "accent", "Accent")),
     ["person", "name"]),
    ("moment_title", "text.moment.", "titles", "Moments", MOMENT_LOOKS,
     values_of(("text", "text", "Text", "Make it move"),
               ("text", "subtitle", "Second line", "Worth every second"),
               ("colour", "color", "Colour"), ("colour", "accent", "Accent")),
     ["moment", "card"]),
    ("feature_display", "text.feature.", "titles", "Feature display", FEATURE_LOOKS,
     values_of(("text", "heading", "Heading", "Smart editing"),
               ("text", "description", "Description", "Cut, caption and share in minutes.",
                240),
               ("colour", "color", "Colour"), ("colour", "accent", "Accent")),
     ["feature", "card"]),
    ("checklist", "text.checklist.", "labels", "Checklists", CHECKLIST_LOOKS,
     values_of(("text", "title", "Title", "Setup"),
               ("list", "items", "Items", "Record, Edit, Share"),
               ("colour", "accent", "Accent")),
     ["list", "checklist"]),
    ("callout", "text.callout.", "labels", "Callouts", CALLOUT_LOOKS,
     values_of(("text", "text", "Label", "Look here"),
               ("text", "subtitle", "Detail", "The new button"),
               ("colour", "color", "Colour"), ("colour", "accent", "Accent")),
     ["callout", "pointer"]),
    ("end_cta", "graphic.cta.", "presets", "End CTAs", END_CTA_LOOKS,
     values_of(("text", "heading", "Heading", "Get the app"),
               ("text", "subheading", "Line", "Free on every platform"),
               ("text", "button", "Button", "Download"),
               ("colour", "accent", "Accent")),
     ["end card", "cta"]),
    ("gallery_wall", "graphic.gallery.", "presets", "Gallery wall · Portfolio", GALLERY_LOOKS,
     values_of(("text", "heading", "Heading", "Our work"),
               ("text", "subheading", "Line", "Your name · 2026"),
               ("colour", "accent", "Accent"), ("colour", "background", "Background"))
     + [{"name": "pictures", "label": "Pictures", "kind": "images", "default": ""}],
     ["gallery", "pictures"]),
]

# Looks whose layout reads other values than the rest of their family.
LOOK_VALUES = {
    "graphic.cta.logo_end_card": values_of(("text", "brand", "Brand", "Quillmont"),
                                           ("text", "subheading", "Line", "Make videos people finish."),
                                           ("text", "button", "Button", "Try it free"),
                                           ("text", "url", "Web address", "example.com"),
                                           ("colour", "accent", "Accent")),
}


def recipe_entry(id_, name, section, group, recipe, fixed, values, use_when, tags):
    how = {"type": "recipe", "recipe": recipe}
    if fixed:
        how["fixed"] = fixed
    tab = "graphics" if id_.startswith("graphic.") else (
        "effects" if id_.startswith(("overlay.", "presenter.")) else (
            "transitions" if id_.startswith("transition.") else "text"))
    where = "cut_centre" if tab == "transitions" else "playhead"
    return entry(id_, name, tab, section, group, how, values, use_when, tags,
                 recipe_seconds(recipe), where, "shot:" + id_.split(".", 1)[1])


# Transition looks drawn over a cut, centred on it: (recipe, name, use_when, tags).
CUT_RECIPES = [
    ("flash_cut", "Flash cut", "A flash of the main colour hides the cut.", ["flash"]),
    ("wipe", "Wipe", "A panel wipes across the cut.", ["wipe"]),
    ("iris", "Iris", "A circle closes on the cut and opens on the next clip.", ["iris"]),
    ("blinds", "Blinds", "Bars close like blinds over the cut.", ["blinds"]),
    ("blinds_slice", "Blinds slice", "Thin slices sweep over the cut.", ["blinds", "slice"]),
    ("doors", "Doors", "Two doors shut over the cut and open again.", ["doors"]),
    ("push_up", "Push up", "A panel pushes up over the cut.", ["push"]),
    ("glitch_cut", "Glitch cut", "Glitch bands tear across the cut.", ["glitch"]),
    ("whip_pan", "Whip pan", "A streak of motion whips across the cut.", ["whip", "fast"]),
    ("letterform_zoom", "Letterform zoom", "The camera flies through a big letter.",
     ["zoom", "type"]),
    ("light_leak", "Light leak", "A flare of warm light washes over the cut.", ["light"]),
]


# Looks of the wipe over a cut: (style, name, use_when, tags).
WIPE_LOOKS = [
    ("panel_sweep", "Panel sweep", "Three panels sweep over the cut one after another.",
     ["panels", "sweep"]),
    ("glass_wipe", "Glass wipe", "A frosted pane slides over the cut with a bright edge.",
     ["glass", "frosted"]),
    ("celluloid_wipe", "Celluloid wipe", "A strip of film with its sprocket holes runs over the cut.",
     ["film", "retro"]),
    ("ink_scrawl", "Ink scrawl", "A thick stroke of ink scrawls over the cut and wipes away.",
     ["ink", "hand-drawn"]),
]


def cut_recipe_values(recipe):
    return [colour_value("color", "Colour"), colour_value("accent", "Accent"),
            recipe_length(recipe, 0.3, 3.0)]


# ---- items drawn from the recipe layout catalogues ----

LAYOUTS = HERE.parents[2] / "libs" / "qm-core" / "catalog" / "data" / "layouts"


def design_texts(catalogue, design):
    """The design's replaceable texts as (field, sample text), in the order the design first
    names them: every text node that carries a `field`."""
    out = []

    def walk(node):
        if isinstance(node, dict):
            field = node.get("field")
            if isinstance(field, str) and field and field not in [f for f, _ in out]:
                out.append((field, node.get("tx") if isinstance(node.get("tx"), str) else ""))
            for v in node.values():
                walk(v)
        elif isinstance(node, list):
            for v in node:
                walk(v)

    designs = json.loads((LAYOUTS / catalogue).read_text())
    if design not in designs:
        sys.exit(f"{catalogue} has no design {design}")
    walk(designs[design])
    return out


def label_of(name):
    if name == "url":
        return "Web address"
    words = name.replace("_", " ")
    return words[:1].upper() + words[1:]


def field_values(catalogue, design):
    return [text_value(field, label_of(field), sample) for field, sample in
            design_texts(catalogue, design)]


def scale_value(low=0.5, high=1.8):
    # The design's own scale, multiplied; the recipes hold it inside this range.
    return {"name": "size", "label": "Size", "kind": "slider", "default": 1.0, "min": low,
            "max": high}


# Before-and-after boards of the clip-compare layouts: (style, name, use_when, tags).
COMPARE_LAYOUTS = [
    ("twin", "Side by side",
     "The before and after clips side by side under a heading, tagged and sliding in.",
     ["compare", "side by side"]),
    ("slider", "Wipe slider",
     "One frame wiped from before to after by a sliding handle: edits, grades and redesigns.",
     ["compare", "wipe", "slider"]),
    ("title_clips", "Titled clips",
     "The two clips under a heading, each named below it.", ["compare", "titled"]),
    ("overlap", "Overlap", "The after clip laid over the before, both turned a little.",
     ["compare", "overlap"]),
    ("what_changed", "What changed", "The two clips beside a list of what changed.",
     ["compare", "changes", "list"]),
    ("results", "Results", "The two clips and the number that improved.",
     ["compare", "results", "stat"]),
]


def compare_values(style):
    return ([{"name": "before", "label": "Before", "kind": "image", "default": ""},
             {"name": "after", "label": "After", "kind": "image", "default": ""},
             {"name": "clips", "label": "Clips", "kind": "choice", "default": "vertical",
              "options": ["vertical", "horizontal"]}]
            + field_values("twin_layouts.json", style)
            + [colour_value("background", "Background"), colour_value("accent", "Accent"),
               recipe_length("clip_compare")])


# Designs of the board catalogue, built by the promotional scene's board look: (id, design,
# group, name, use_when, tags).
BOARD_DESIGNS = [
    ("graphic.saas.typed_prompt", "typed_prompt", "SaaS · Hook & Problem", "Typed prompt",
     "A prompt types itself into a box and the button is pressed: AI products and openers.",
     ["prompt", "typing", "ai"]),
    ("graphic.sticker.sale_seal", "sale_seal", "Price Tags & Coupons", "Sale seal",
     "A round seal with the discount pops onto the shot.", ["sale", "discount", "badge"]),
    ("graphic.sticker.selection_box", "selection_box", "Pointers & Marks", "Selection box",
     "A design tool's selection box with handles and its size: point at a part of the screen.",
     ["selection", "design", "pointer"]),
]


def board_values(design):
    return (field_values("board_designs.json", design)
            + [colour_value("title_colour", "Title colour"),
               colour_value("accent_colour", "Accent colour"), scale_value(),
               recipe_length("saas_scene")])


# Designs of the comment, audio-card and small-element catalogues: (id, recipe, catalogue,
# design, group, name, use_when, tags). The comment wall and the chapter progress are
# promotional-scene looks (above).
WIDGET_DESIGNS = [
    ("graphic.comment.reply_bubble", "comment_reply", "comment_overlay_styles.json",
     "reply_bubble", "Comment replies", "Reply bubble",
     "A viewer's comment in a reply bubble: answer a question in the video.",
     ["comment", "reply", "social"]),
    ("graphic.comment.chat_exchange", "comment_reply", "comment_overlay_styles.json",
     "chat_exchange", "Comment replies", "Chat exchange",
     "A question and its answer as two chat bubbles, one after the other.",
     ["chat", "comment", "social"]),
    ("graphic.audio.podcast_card", "audio_card", "audio_player_styles.json", "podcast_card",
     "Audio", "Podcast card", "The show and the episode on a player card with a moving wave.",
     ["podcast", "audio", "player"]),
    ("graphic.audio.vinyl_record", "audio_card", "audio_player_styles.json", "vinyl_record",
     "Audio", "Vinyl record", "A spinning record with the track and the artist.",
     ["music", "vinyl", "audio"]),
    ("graphic.element.news_ticker", "small_element", "ticker_styles.json", "news_ticker",
     "Small elements", "News ticker", "A headline runs along a breaking-news bar.",
     ["news", "ticker"]),
    ("graphic.element.poll", "small_element", "ticker_styles.json", "poll", "Small elements",
     "Poll", "A question with two answers whose bars fill: ask the audience.",
     ["poll", "vote"]),
    ("graphic.element.keyboard_shortcut", "small_element", "ticker_styles.json",
     "keyboard_shortcut", "Small elements", "Keyboard shortcut",
     "The keys of a shortcut pressed one by one: tutorials.", ["keyboard", "shortcut", "keys"]),
]


# The made widget designs (tools/catalogs/layouts/make_widgets.py): (recipe, catalogue, group,
# [(design, name, use_when, tags)]).
MADE_WIDGETS = [
    ("comment_reply", "comment_overlay_styles.json", "Comment replies", [
        ("dark_bubble", "Dark bubble", "A viewer's comment in a dark bubble.",
         ["comment", "reply", "dark"]),
        ("quote_bar", "Quote bar", "A comment set off by a bar, with no card: light and quiet.",
         ["comment", "quote"]),
        ("full_comment_card", "Full comment card",
         "The whole comment: avatar, time, words, likes and reply.", ["comment", "card"]),
        ("thread_reply", "Thread reply", "A comment and the creator's reply under it.",
         ["comment", "reply", "thread"]),
        ("question_sticker", "Question sticker", "A viewer's question on a question sticker.",
         ["question", "sticker"]),
        ("pinned_comment", "Pinned comment", "A comment the creator pinned.",
         ["comment", "pinned"]),
        ("top_comment", "Top comment", "The top comment with its trophy tag.",
         ["comment", "top"]),
        ("tilted_screenshot", "Tilted screenshot", "A comment card turned like a screenshot.",
         ["comment", "screenshot"]),
        ("comment_stack", "Comment stack", "Three comments stacking one after another.",
         ["comments", "stack"]),
        ("hot_take", "Hot take", "A bold opinion from the comments, outlined in the accent.",
         ["comment", "opinion"]),
        ("big_quote", "Big quote", "A comment as a big quotation on a dark ground.",
         ["comment", "quote"]),
        ("keyword_highlight", "Keyword highlight",
         "A comment with its keyword lit: comment a word to get the link.",
         ["comment", "keyword"]),
        ("reply_field", "Reply field", "A comment and a reply being typed under it.",
         ["comment", "reply", "typing"]),
        ("comment_panel", "Comment panel", "A panel of the three latest comments.",
         ["comments", "panel"]),
        ("comment_of_the_week", "Comment of the week",
         "A badge and the comment it honours.", ["comment", "award"]),
        ("you_all_asked", "You all asked", "\"You all asked\" over the comment that asked.",
         ["comment", "answer"]),
        ("reply_series", "Reply series", "A comment tagged with its place in a reply series.",
         ["comment", "series"]),
    ]),
    ("audio_card", "audio_player_styles.json", "Audio", [
        ("waveform_player", "Waveform player", "A play button, the title and a moving wave.",
         ["audio", "player", "wave"]),
        ("now_playing", "Now playing", "The track and the artist beside the cover, playing.",
         ["music", "player"]),
        ("audiogram", "Audiogram", "The show, the episode and a big wave: a podcast clip.",
         ["podcast", "audiogram"]),
        ("radial_visualizer", "Radial visualizer", "A ring that moves with the sound round a face.",
         ["audio", "visualizer"]),
        ("speaker_grid", "Speaker grid", "Four speakers with the one talking lit.",
         ["podcast", "speakers"]),
        ("two_way_call", "Two-way call", "Two people on a call with their levels.",
         ["call", "interview"]),
        ("stage_audience", "Stage and audience", "A live room: the speaker and the listeners.",
         ["live", "audio room"]),
        ("on_air_lower_third", "On-air lower third", "An on-air bar with the show and its host.",
         ["radio", "lower third"]),
        ("live_transcript", "Live transcript", "The words being said, the current line lit.",
         ["transcript", "captions"]),
        ("caller_on_line", "Caller on the line", "A caller's name, level and time on the line.",
         ["call", "radio"]),
    ]),
    ("small_element", "ticker_styles.json", "Small elements", [
        ("sound_on_prompt", "Sound on", "A pill asking viewers to turn the sound on.",
         ["sound", "prompt"]),
        ("logo_bug", "Logo bug", "The brand's mark small in a corner.", ["logo", "brand"]),
        ("step_dots", "Step dots", "Dots that show which step of a series this is.",
         ["steps", "progress"]),
        ("reaction_bar", "Reaction bar", "Reactions with their counts on a bar.",
         ["reactions", "social"]),
        ("music_credit", "Music credit", "The song and the artist credited in a corner.",
         ["music", "credit"]),
    ]),
]


def widget_values(recipe, catalogue, design):
    values = field_values(catalogue, design)
    if recipe == "comment_reply":
        values.append({"name": "avatars", "label": "Avatars", "kind": "images", "default": ""})
    return values + [colour_value("background", "Background"), colour_value("accent", "Accent"),
                     scale_value(), recipe_length(recipe)]


# Chip variants: (style, name, default words, use_when, tags). The count and split chips carry
# a second text.
CHIPS = [
    ("single", "Chip", "New", "A small pill with an icon and a word.", ["pill", "label"]),
    ("label", "Label chip", "New", "A pill with just a word.", ["pill", "label"]),
    ("icon_only", "Icon chip", "New", "A round button holding one icon.", ["icon", "button"]),
    ("dot", "Status chip", "Live", "A word after a status dot: live, online, beta.",
     ["status", "dot"]),
    ("count", "Count chip", "Comments", "An icon, a word and a count bubble.",
     ["count", "badge"]),
    ("person", "Person chip", "Maya", "A name beside an avatar disc.", ["person", "avatar"]),
    ("tag", "Hashtag chip", "howto", "A hashtag in a pill.", ["hashtag", "tag"]),
    ("button", "Button chip", "Continue", "A word with an arrow: a small call to action.",
     ["button", "cta"]),
    ("menu", "Menu chip", "Sort by", "A dropdown with an icon and a chevron.",
     ["dropdown", "menu"]),
    ("selected", "Selected chip", "Chosen", "A ticked chip: the option that was picked.",
     ["check", "selected"]),
    ("remove", "Removable chip", "Filter", "A filter chip with a close mark.",
     ["filter", "remove"]),
    ("split", "Price chip", "Pro", "A word and a price split by a line.", ["price", "split"]),
]

CHIP_SECOND_TEXT = {"count": "12", "split": "$12"}


def chip_values(style, words):
    values = [text_value("text", "Text", words, 40),
              {"name": "icon", "label": "Icon", "kind": "icon", "default": ""}]
    if style in CHIP_SECOND_TEXT:
        values.append(text_value("value", "Second text", CHIP_SECOND_TEXT[style], 20))
    return values + [
        {"name": "look", "label": "Look", "kind": "choice", "default": "solid",
         "options": ["solid", "soft", "glass", "outline", "dark", "light"]},
        {"name": "chip_size", "label": "Chip size", "kind": "choice", "default": "medium",
         "options": ["small", "medium", "large"]},
        {"name": "shape", "label": "Shape", "kind": "choice", "default": "pill",
         "options": ["pill", "rounded", "square"]},
        scale_value(), colour_value("accent", "Accent"), recipe_length("chip_set")]


# The explainer's looks of the moment title: (id, style, name, use_when, tags).
EXPLAINER_LOOKS = [
    ("text.explainer.how_it_works", "how_it_works", "How it works",
     "Three to five steps in a row, joined by a line a dot travels along.",
     ["steps", "process", "explainer"]),
    ("text.explainer.icon_step", "icon_step", "Icon step",
     "One step of a lesson: its number, an icon and a short line. Use one per beat.",
     ["step", "icon", "explainer"]),
    ("text.explainer.recap", "recap_row", "Recap",
     "One line that sums the lesson up over the row of its steps.",
     ["recap", "summary", "explainer"]),
]


def explainer_values(style):
    steps = {"name": "steps", "label": "Steps", "kind": "list", "default": ""}
    icons = {"name": "icons", "label": "Icons", "kind": "icon_list", "default": ""}
    if style == "how_it_works":
        values = [steps, icons]
    elif style == "icon_step":
        values = [text_value("text", "Step", "DNS looks up the name"),
                  {"name": "icon", "label": "Icon", "kind": "icon", "default": ""},
                  {"name": "place", "label": "Step number", "kind": "slider", "default": 2,
                   "min": 1, "max": 9},
                  {"name": "of", "label": "Steps in all", "kind": "slider", "default": 4,
                   "min": 1, "max": 9}]
    else:
        values = [text_value("text", "Line", "A name becomes an address, then a page"), steps,
                  icons]
    return values + [{"name": "font", "label": "Font", "kind": "font", "default": ""},
                     colour_value("color", "Colour"), colour_value("accent", "Accent"),
                     recipe_length("moment_title")]


def list_value(name, label, default):
    return {"name": name, "label": label, "kind": "list", "default": default}


def slider_value(name, label, default, low, high):
    return {"name": name, "label": label, "kind": "slider", "default": default, "min": low,
            "max": high}


def font_value():
    return {"name": "font", "label": "Font", "kind": "font", "default": ""}


# The presenter scenes round a person on camera: (recipe, name, group, needs, values,
# use_when, tags). `needs` is "person" when the person must be cut out of the video, "face"
# when the scene follows the face, none when any video will do.
PRESENTER_ITEMS = [
    ("word_behind", "Word behind", "Behind you", "person",
     [text_value("text", "Word", "SHIP"), colour_value("color", "Colour"),
      {"name": "style", "label": "Style", "kind": "choice", "default": "solid",
       "options": ["solid", "outline", "gradient", "led", "serif"]}],
     "One giant word drops in behind the speaker's head.", ["word", "behind"]),
    ("head_orbit", "Head orbit", "Behind you", "person",
     [slider_value("count", "Cards", 6, 1, 12)],
     "Picture cards circle the speaker's head, passing behind and in front.", ["orbit", "cards"]),
    ("reel_pile", "Reel pile", "Behind you", "person", [],
     "Cards pile up on the wall behind the speaker.", ["cards", "pile"]),
    ("versus", "Versus", "Behind you", "person",
     [list_value("words", "Labels", "Old way, New way")],
     "Two cards side by side above the head with a VS badge: comparisons.", ["compare", "cards"]),
    ("reel_carousel", "Reel carousel", "Behind you", "person",
     [slider_value("count", "Cards", 8, 1, 14)],
     "Cards spin round the speaker in a wide ring.", ["ring", "cards"]),
    ("phone_fan", "Phone fan", "Behind you", "person", [],
     "Phones fan out behind the speaker: app launches.", ["phones", "fan"]),
    ("tile_arc", "Tile arc", "Behind you", "person",
     [list_value("words", "Tiles", "Plan, Track, Ship, Review, Repeat")],
     "Numbered tiles fan out in an arc above the head: steps and lists.", ["steps", "tiles"]),
    ("key_rain", "Key rain", "Behind you", "person",
     [slider_value("count", "Keys", 22, 4, 32)],
     "Keyboard keys rain down behind the speaker: shortcuts and tools.", ["keys", "keyboard"]),
    ("headline_wall", "Headline wall", "Behind you", "person",
     [list_value("words", "Headlines",
                 "Ships faster, Fewer meetings, Every task on time, One board, Calm launches, "
                 "No more spreadsheets")],
     "Headlines pile up on the wall behind the head: press and praise.", ["headlines", "press"]),
    ("reel_wall", "Reel wall", "Behind you", "person", [],
     "A grid of cards fills the wall behind the speaker.", ["grid", "cards"]),
    ("grid_inset", "Grid inset", "Scenes", None, [],
     "The video shrinks into the middle of a grid of cards.", ["grid", "cards"]),
    ("page_match_cut", "Page match cut", "Behind you", "person",
     [list_value("words", "Pages", "Quillmont ships faster, Teams ship faster, "
                 "Launches ship faster")],
     "Pages cut from one to the next behind the head.", ["pages", "cut"]),
    ("lights_down", "Lights down", "On you", "person", [],
     "The room goes dark round the speaker.", ["dark", "focus"]),
    ("face_lock", "Face lock", "On you", "face", [],
     "Brackets lock onto the speaker's face as the camera leans in.", ["face", "brackets"]),
    ("marker_doodles", "Marker doodles", "On you", "person", [colour_value("color", "Colour")],
     "Marker doodles draw themselves round the head.", ["doodles", "hand-drawn"]),
    ("cover_star", "Cover star", "On you", "person",
     [text_value("text", "Masthead", "QUILLMONT"),
      list_value("words", "Cover lines", "The launch issue, How teams ship calm"), font_value()],
     "The speaker on a magazine cover, in front of its masthead.", ["magazine", "cover"]),
    ("melt_push", "Melt push", "On you", "person",
     [slider_value("zoom", "Push", 1.14, 1.0, 1.5), slider_value("softness", "Softness", 30, 0, 60)],
     "The room melts into a blur as the sharp speaker pushes in.", ["blur", "push"]),
    ("punch_in", "Punch in", "On you", "face", [slider_value("zoom", "Zoom", 1.45, 1.05, 2.0)],
     "A quick punch in on the face and back: emphasis.", ["zoom", "emphasis"]),
    ("corner_push", "Corner push", "On you", None, [],
     "The frame pushes to one corner, then the other, as graphs appear.", ["push", "graphs"]),
    ("pause_point", "Pause and point", "On you", "face",
     [text_value("text", "Label", "this part"), colour_value("color", "Colour")],
     "The frame holds while a hand-drawn arrow points at the speaker.", ["pause", "arrow"]),
    ("reel_card", "Reel card", "Scenes", None,
     [text_value("text", "Handle", "@quillmont"), colour_value("color", "Background")],
     "The video shrinks into a rounded card with a handle under it.", ["card", "social"]),
    ("headline_split", "Headline split", "Scenes", None,
     [text_value("text", "Headline", "The launch that ran itself"),
      colour_value("color", "Card colour"), font_value()],
     "A headline card slides in over the top while the video drops below.",
     ["headline", "split"]),
    ("task_card", "Task card", "Beside you", "face",
     [text_value("text", "Title", "Today"),
      list_value("words", "Tasks", "Plan the sprint, Review the build, Ship it"),
      {"name": "position", "label": "Position", "kind": "choice", "default": "beside",
       "options": ["beside", "under"]}],
     "A frosted task card beside the speaker ticks itself off.", ["tasks", "checklist"]),
    ("glass_widgets", "Glass widgets", "Beside you", "face",
     [list_value("words", "Widgets", "Tasks 128, Done 94%, Next: Ship")],
     "Frosted widgets float round the head: numbers and status.", ["widgets", "stats"]),
    ("glass_graph", "Glass graph", "Beside you", "face",
     [text_value("text", "Title", "Tasks shipped")],
     "A frosted card with a rising graph and a counting number.", ["graph", "counter"]),
    ("flip_countdown", "Flip countdown", "Beside you", "face",
     [slider_value("from", "From", 3, 1, 9)],
     "A flip clock counts down above the head.", ["countdown", "clock"]),
    ("switch_list", "Switch list", "Beside you", "face",
     [list_value("words", "Switches", "Auto-assign, Daily digest, Ship alerts")],
     "Switches flip on one after another under the chin: settings and features.",
     ["switches", "settings"]),
    ("message_stack", "Message stack", "Beside you", None,
     [list_value("words", "Messages", "Build passed, Jo approved the release, Launch is live")],
     "Notifications pop in one after another.", ["notifications", "messages"]),
    ("comment_bar", "Comment bar", "Beside you", None, [text_value("text", "Comment", "love this")],
     "A comment types itself into a bar and posts.", ["comment", "social"]),
    ("follow_tap", "Follow tap", "Beside you", None,
     [text_value("text", "Button", "Follow"), text_value("subtitle", "After the tap", "Following")],
     "A follow button is tapped and flips to its second state.", ["button", "social"]),
    ("receipt", "Receipt", "Behind you", "person",
     [list_value("words", "Lines", "Plan sprint, Review build, Ship release, TOTAL  3 tasks")],
     "Lines print on a receipt behind the head.", ["receipt", "list"]),
    ("red_collage", "Red collage", "Scenes", "person",
     [text_value("text", "Word", "SHIP"),
      list_value("words", "Lines", "No meetings., No spreadsheets., Just ship."),
      colour_value("color", "Backdrop"), font_value()],
     "The speaker in black and white on red with a giant word and torn strips.",
     ["collage", "bold"]),
    ("pastel_room", "Pastel room", "Scenes", "person",
     [text_value("text", "Word", "CALM"), text_value("subtitle", "Handle", "@quillmont"),
      colour_value("color", "Backdrop"), font_value()],
     "The speaker in a pastel room with a giant word and a profile card.", ["pastel", "profile"]),
    ("pinned_pills", "Pinned pills", "Scenes", "person",
     [list_value("words", "Pills", "Plan, Track, Ship")],
     "Dotted paper with pinned cards round the speaker and pills below.", ["paper", "pills"]),
    ("film_timeline", "Film timeline", "Scenes", None, [],
     "An editing timeline with the video running along a moving strip.", ["timeline", "film"]),
    ("split_sticker", "Split sticker", "Scenes", None, [text_value("text", "Sticker", "$12")],
     "B-roll above, the speaker below, and a price sticker between.", ["split", "price"]),
]


# Overlays of the presenter family that need no video: (id, recipe, section, group, name,
# values, use_when, tags).
PRESENTER_OVERLAYS = [
    ("text.stamp", "stamp", "labels", "Callouts", "Stamp",
     [text_value("text", "Word", "REJECTED"), colour_value("color", "Colour"),
      slider_value("angle", "Angle", -12, -45, 45), slider_value("y", "Height", 0.5, 0.1, 0.9)],
     "A big stamp slams down over the shot.", ["stamp", "verdict"]),
    ("overlay.dot_reveal", "dot_reveal", "overlays", "Pattern", "Dot reveal", [],
     "The shot builds out of a dark cover of glowing dots.", ["dots", "reveal"]),
    ("overlay.glitch_bar", "glitch_bar", "overlays", "Texture", "Glitch bar",
     [text_value("text", "Label", "Removing busywork…"), colour_value("accent", "Bar colour")],
     "A progress bar fills while the frame breaks up in glitches.", ["glitch", "progress"]),
]


def presenter_entries():
    out = []
    for recipe, name, group, needs, values, use_when, tags in PRESENTER_ITEMS:
        item = recipe_entry(f"presenter.{recipe}", name, "presenter", group, recipe, None,
                            values + [recipe_length(recipe)], use_when, ["presenter"] + tags)
        if needs:
            item["needs"] = needs
        out.append(item)
    for id_, recipe, section, group, name, values, use_when, tags in PRESENTER_OVERLAYS:
        out.append(recipe_entry(id_, name, section, group, recipe, None,
                                values + [recipe_length(recipe)], use_when, tags))
    return out


def make_design_entries():
    out = []
    for style, name, use_when, tags in COMPARE_LAYOUTS:
        out.append(recipe_entry(f"graphic.before_after.{style}", name, "presets",
                                "Before & After", "clip_compare", {"style": style},
                                compare_values(style), use_when, ["before and after"] + tags))
    for id_, design, group, name, use_when, tags in BOARD_DESIGNS:
        out.append(recipe_entry(id_, name, "presets", group, "saas_scene",
                                {"style": "board", "design": design}, board_values(design),
                                use_when, tags))
    for recipe, catalogue, group, designs in MADE_WIDGETS:
        for design, name, use_when, tags in designs:
            prefix = {"comment_reply": "comment", "audio_card": "audio",
                      "small_element": "element"}[recipe]
            out.append(recipe_entry(f"graphic.{prefix}.{design}", name, "presets", group, recipe,
                                    {"style": design},
                                    widget_values(recipe, catalogue, design), use_when, tags))
    for design, group, name, use_when, tags, _ in make_board_scenes.SCENES:
        out.append(recipe_entry(f"graphic.saas.{design}", name, "presets", group, "saas_scene",
                                {"style": "board", "design": design}, board_values(design),
                                use_when, ["scene"] + tags))
    for look, name, use_when, tags, _ in make_end_cards.END_CARDS:
        design = "end_card_" + look
        out.append(recipe_entry(f"graphic.end_card.{look}", name, "presets", "End cards",
                                "saas_scene", {"style": "board", "design": design},
                                board_values(design), use_when, ["end card"] + tags))
    for id_, recipe, catalogue, design, group, name, use_when, tags in WIDGET_DESIGNS:
        out.append(recipe_entry(id_, name, "presets", group, recipe, {"style": design},
                                widget_values(recipe, catalogue, design), use_when, tags))
    for style, name, words, use_when, tags in CHIPS:
        out.append(recipe_entry(f"graphic.chip.{style}", name, "presets", "Chips", "chip_set",
                                {"style": style}, chip_values(style, words), use_when,
                                ["chip"] + tags))
    for id_, style, name, use_when, tags in EXPLAINER_LOOKS:
        out.append(recipe_entry(id_, name, "titles", "Explainer steps", "moment_title",
                                {"style": style}, explainer_values(style), use_when, tags))
    return out


def make_recipe_entries():
    out = []
    for recipe, name, text, use_when, tags in TITLE_RECIPES:
        out.append(recipe_entry(f"text.{recipe}", name, "titles", "Materials", recipe, None,
                                title_recipe_values(recipe, text), use_when, tags))
    for id_, recipe, section, group, name, text, extra, use_when, tags in SHOT_RECIPES:
        out.append(recipe_entry(id_, name, section, group, recipe, None,
                                shot_values(recipe, text, extra, False), use_when, tags))
    for id_, recipe, section, group, name, text, use_when, tags in STYLED_SHOTS:
        out.append(recipe_entry(id_, name, section, group, recipe, None,
                                shot_values(recipe, text, [], True), use_when, tags))
    for recipe, prefix, section, group, looks, values, tags in LOOK_FAMILIES:
        for look, name, use_when in looks:
            out.append(recipe_entry(prefix + look, name, section, group, recipe,
                                    {"style": look},
                                    LOOK_VALUES.get(prefix + look, values) + [recipe_length(recipe)],
                                    use_when, tags))
    scene_values = [colour_value("accent", "Accent"), recipe_length("saas_scene")]
    for id_, style, group, name, use_when, tags in SCENE_LOOKS:
        out.append(recipe_entry(id_, name, "presets", group, "saas_scene", {"style": style},
                                scene_values, use_when, tags))
    for recipe, name, use_when, tags in CUT_RECIPES:
        out.append(recipe_entry(f"transition.overlay_{recipe}", name, "overlays",
                                "Overlays across a cut", recipe, None, cut_recipe_values(recipe),
                                use_when, ["transition"] + tags))
    out.append(recipe_entry("text.odometer", "Odometer", "labels", "Numbers", "counter",
                            {"style": "odometer"},
                            shot_values("counter", "Views", ["values"], False),
                            "Each digit on its own tile rolls up and stops on the target.",
                            ["number", "odometer", "count"]))
    for style, name, use_when, tags in WIPE_LOOKS:
        out.append(recipe_entry(f"transition.overlay_{style}", name, "overlays",
                                "Overlays across a cut", "wipe", {"style": style},
                                cut_recipe_values("wipe"), use_when, ["transition"] + tags))
    out.append(recipe_entry("presenter.tier_list", "Tier list", "presenter", "Beside you",
                            "tier_list", None, [recipe_length("tier_list")],
                            "A tier board beside the speaker that fills as they rank things.",
                            ["ranking", "list"]))
    out += presenter_entries()
    return out + make_design_entries()


def transition_values(kind):
    values = [{"name": "length", "label": "Length", "kind": "seconds",
               "default": TRANSITION_LENGTH, "min": 0.1, "max": 3.0}]
    variants = TRANSITION_VARIANTS.get(kind)
    if variants:
        values.append({"name": "variant", "label": "Variant", "kind": "choice",
                       "default": variants[0], "options": variants})
    return values


def entry(id_, name, tab, section, group, how, values, use_when, tags, seconds, where,
          favourite):
    return {"id": id_, "name": name, "tab": tab, "section": section, "group": group,
            "how": how, "values": values, "use_when": use_when, "tags": tags,
            "seconds": seconds, "where": where, "favourite": favourite}


def make_entries():
    out = []
    for id_, name, group, paper, args, enter, ramp, use_when, tags in TEXT_STYLES:
        how = {"type": "text_style", "args": args, "enter": enter}
        if ramp:
            how["ramp"] = ramp
        if paper:
            how["paper"] = paper
        favourite = "text:" + id_.split(".", 1)[1]
        out.append(entry(id_, name, "text", "titles", group, how, text_style_values(args),
                         use_when, ["title"] + tags, TEXT_STYLE_LENGTH, "playhead", favourite))
    for id_, name, group, args, enter, use_when, tags in LABEL_STYLES:
        out.append(entry(id_, name, "text", "labels", group,
                         {"type": "text_style", "args": args, "enter": enter},
                         text_style_values(args), use_when, tags, TEXT_STYLE_LENGTH, "playhead",
                         "text:" + id_.split(".", 1)[1]))
    for kind, name, group, use_when, tags in CAMERA_MOVES:
        out.append(entry(f"camera.{kind}", name, "effects", "camera", group,
                         {"type": "media_shot", "kind": kind}, [strength()], use_when,
                         ["camera"] + tags, 0.0, "layer", f"camera:{kind}"))
    for look, name, use_when, tags in FOCUS_LOOKS:
        out.append(entry(f"effects.focus.{look}", name, "effects", "camera", "Focus",
                         {"type": "focus", "look": look}, [], use_when, tags, 0.0, "layer",
                         f"focus:{look}"))
    for group, word, name, use_when, tags in MOTIONS:
        seconds = MOTION_LENGTH[group]
        out.append(entry(f"animate.{group}.{word}", name, "effects", "animate",
                         MOTION_GROUP[group], {"type": "motion", "group": group, "name": name},
                         [length(seconds)], use_when, [group] + tags, seconds, "layer",
                         f"motion:{group}:{name}"))
    for style, name, animated, use_when, tags in BLUR_RAMPS:
        values = [length(BLUR_LENGTH)] if animated else []
        out.append(entry(f"animate.blur.{style}", name, "effects", "animate", "Blur",
                         {"type": "blur_ramp", "style": style}, values, use_when, tags,
                         BLUR_LENGTH if animated else 0.0, "layer", f"blur_ramp:{style}"))
    for kind, name, section, group, use_when, tags in TRANSITIONS:
        out.append(entry(f"transition.{kind}", name, "transitions", section, group,
                         {"type": "transition", "kind": kind}, transition_values(kind), use_when,
                         ["transition"] + tags, TRANSITION_LENGTH, "cut",
                         f"transition:{kind}"))
    for generator, name, group, use_when, tags in OVERLAYS:
        out.append(entry(f"overlay.{generator}", name, "effects", "overlays", group,
                         {"type": "generator", "generator": generator}, overlay_values(),
                         use_when, ["overlay"] + tags, OVERLAY_LENGTH, "playhead",
                         f"generator:{generator}"))
    for device, name, use_when, tags in DEVICES:
        out.append(entry(f"device.{device}", name, "graphics", "presets", "Device mockups",
                         {"type": "device", "device": device}, device_values(), use_when,
                         ["device", "mockup"] + tags, 0.0, "layer", f"device:{device}"))
    for look_id, look, name, grade, use_when, tags in LOOKS:
        how = {"type": "look", "look": look}
        if grade:
            how["grade"] = grade
        out.append(entry(f"look.{look_id}", name, "effects", "looks", "Looks", how, [],
                         use_when, ["look", "colour"] + tags, 0.0, "layer", f"look:{look_id}"))
    out.append(entry("look.app_icon", "App icon", "effects", "clip", "Picture",
                     {"type": "app_icon"}, [],
                     "The picked picture as a rounded app icon with a soft shadow: app launches.",
                     ["app", "icon", "rounded"], 0.0, "layer", "look:app_icon"))
    for effect, name, grade, use_when, tags in GRADE_EFFECTS:
        out.append(entry(f"grade_effect.{effect}", name, "effects", "clip", "Grade",
                         {"type": "grade_effect", "effect": effect, "grade": grade}, [],
                         use_when, ["grade"] + tags, 0.0, "layer", f"grade_effect:{effect}"))
    out += make_recipe_entries()
    out += clip_effect_entries() + transition_effect_entries() + code_entries()
    out += template_entries() + element_entries()
    # An item that a code page draws is made once, by its page.
    by_page = {id_ for id_, *_ in CODE_PLACED_ITEMS}
    out = [e for e in out if e["id"] not in by_page or e["how"]["type"] == "code"]
    # The catalogue keeps the transcribed order, whatever order the families are made in.
    out.sort(key=lambda e: TRANSCRIBED_ORDER[e["id"]])
    return out


# ---- clip effects and transition effects: the built-in effect definitions ----


def effect_variant_value(names):
    return {"name": "variant", "label": "Version", "kind": "choice", "default": names[0],
            "options": names}


def clip_effect_entries():
    out = []
    for key, name, seconds, _cycle, span, _controls, variants, _fn in make_effects.CLIP_EFFECTS:
        use_when, tags = effect_items.CLIP_EFFECTS[key]
        values = []
        if span != "whole":
            values.append({"name": "length", "label": "Length", "kind": "seconds",
                           "default": seconds, "min": 0.1, "max": 10.0})
        if variants:
            base = make_effects.make_clip_effect(key, name, seconds, None, span, (), variants,
                                                 lambda s: None)["base_name"]
            values.append(effect_variant_value([base] + [n for n, _ in variants]))
        out.append(entry(f"clip_effect.{key}", name, "effects", "clip", "Effects",
                         {"type": "clip_effect", "effect": key}, values, use_when,
                         ["effect"] + tags, 0.0, "layer", f"clip_effect:{key}"))
    return out


def transition_effect_entries():
    out = []
    for key, name, seconds, _sound, _fn in make_effects.TRANSITIONS:
        section, group, use_when, tags = effect_items.TRANSITION_EFFECTS[key]
        values = [{"name": "length", "label": "Length", "kind": "seconds", "default": seconds,
                   "min": 0.1, "max": 3.0}]
        out.append(entry(f"transition.effect.{key}", name, "transitions", section, group,
                         {"type": "transition_effect", "effect": key}, values, use_when,
                         ["transition"] + tags, seconds, "cut", f"transition:effect:{key}"))
    return out


# ---- code layers: the pages of the code-layer catalogue ----

CODE_CATALOGUE = HERE.parents[2] / "libs" / "qm-core" / "catalog" / "data" / "code" / "catalog.json"

# (id, code preset, group, use_when, tags); names and values come from the page's own entry.
CODE_ITEMS = [
    ("graphic.bar-chart", "bar-chart", "Charts", "Bars rise to their values one after another.",
     ["chart", "bars", "data"]),
    ("graphic.line-chart", "line-chart", "Charts", "A line draws itself through the points.",
     ["chart", "line", "data"]),
    ("graphic.kpi-ring", "kpi-ring", "Charts", "A ring fills to a percentage around the number.",
     ["chart", "ring", "kpi"]),
    ("graphic.stat-counter", "stat-counter", "Charts",
     "A big number counts up to its value with a label.", ["number", "counter", "stat"]),
    ("graphic.donut-chart", "donut-chart", "Charts", "A donut chart fills its slices in turn.",
     ["chart", "donut", "data"]),
    ("graphic.bar-race", "bar-race", "Charts", "Bars race and overtake as the values grow.",
     ["chart", "race", "data"]),
    ("graphic.compare-bars", "compare-bars", "Charts", "Two bars compare us and them.",
     ["chart", "compare"]),
    ("graphic.logo-outro", "logo-outro", "Brand", "The logo builds up with a tagline to end on.",
     ["logo", "outro", "brand"]),
    ("graphic.bogo-burst", "bogo-burst", "Price Tags & Coupons",
     "A bursting badge shouts the offer.", ["offer", "sale", "burst"]),
    ("graphic.price-drop", "price-drop", "Price Tags & Coupons",
     "The old price is struck out and the new one drops in.", ["price", "sale"]),
    ("graphic.promo-code", "promo-code", "Price Tags & Coupons",
     "A coupon with a code to copy.", ["coupon", "code", "discount"]),
    ("graphic.touch-ripple", "touch-ripple", "Cursors", "Taps ripple where a finger touches.",
     ["tap", "touch", "mobile"]),
    ("graphic.cursor-trail", "cursor-trail", "Cursors",
     "A pointer glides along a path leaving a trail.", ["cursor", "pointer", "trail"]),
    ("graphic.ai-chat", "ai-chat", "Scenes", "A chat with an assistant types its answer.",
     ["ai", "chat", "assistant"]),
    ("graphic.flowchart", "flowchart", "Scenes", "Boxes and arrows draw a flow step by step.",
     ["flow", "diagram", "steps"]),
    ("graphic.notification-stack", "notification-stack", "Scenes",
     "Notifications pile up one on another.", ["notification", "phone", "stack"]),
    ("graphic.checklist", "checklist", "Scenes", "Items tick off one after another.",
     ["checklist", "ticks", "list"]),
    ("graphic.search-type", "search-type", "Scenes",
     "A search box types a query and shows results.", ["search", "typing"]),
    ("graphic.text-ring", "text-ring", "Text", "A line of text turns round a ring.",
     ["text", "ring", "circle"]),
    ("graphic.lottie-player", "lottie-player", "Animations",
     "Plays a Lottie animation file (.json) in the layer.", ["lottie", "animation", "json"]),
    ("graphic.3d-card", "3d-card", "3D", "A metal card turns in to show a title in 3D.",
     ["3d", "card", "title"]),
    ("graphic.3d-wave", "3d-wave", "3D", "A field of glowing points rolls in waves.",
     ["3d", "particles", "wave", "background"]),
    ("graphic.3d-particle-text", "3d-particle-text", "3D",
     "Particles fly in and settle into a word.", ["3d", "particles", "text", "word"]),
    ("graphic.beat-pulse", "beat-pulse", "Brand", "A mark pulses on the music's beats.",
     ["beat", "music", "pulse"]),
    ("graphic.cta-logo-button", "cta-logo-button", "Brand",
     "A button pops in and a pointer presses it.", ["cta", "button", "click"]),
    ("graphic.marquee-select", "marquee-select", "Cursors",
     "A pointer drags a selection box over tiles.", ["cursor", "select", "drag"]),
    ("graphic.app-icon", "app-icon", "Brand", "An app icon drops in with a shine and its name.",
     ["app", "icon", "logo"]),
    ("graphic.dart-cursor", "dart-cursor", "Cursors", "A pointer darts from spot to spot, clicking.",
     ["cursor", "click", "spots"]),
    ("graphic.text-select", "text-select", "Cursors", "A text cursor selects the words that matter.",
     ["cursor", "text", "select", "highlight"]),
    ("graphic.context-menu", "context-menu", "Cursors", "A right-click menu opens and an item is picked.",
     ["cursor", "menu", "click"]),
    ("graphic.drag-drop", "drag-drop", "Cursors", "A card is dragged into a drop zone and accepted.",
     ["cursor", "drag", "drop", "upload"]),
    ("graphic.cta-logo-glow", "cta-logo-glow", "Brand",
     "The logo lights up with a glow and a sweeping ring above a glowing button: a closing call to action.",
     ["cta", "logo", "glow", "button"]),
    ("graphic.cta-end-card", "cta-end-card", "Brand",
     "An end card with a title, a line, a tapped button and an address to close a video on.",
     ["cta", "end card", "outro", "button"]),
    ("graphic.agent-cursor", "agent-cursor", "Cursors",
     "An assistant's named pointer clicks through the steps of a task while a status line ticks them off.",
     ["cursor", "ai", "agent", "steps"]),
    ("graphic.annotate-cursor", "annotate-cursor", "Cursors",
     "A pointer circles a spot, draws an arrow and writes a note beside it.",
     ["cursor", "annotate", "circle", "arrow", "note"]),
    ("graphic.multiplayer-cursors", "multiplayer-cursors", "Cursors",
     "Several named pointers in their own colours, as when people work on one document together.",
     ["cursor", "collaboration", "team", "names"]),
    ("graphic.magnetic-cursor", "magnetic-cursor", "Cursors",
     "Buttons lean toward a passing pointer and light up under it.",
     ["cursor", "hover", "buttons", "magnetic"]),
    ("graphic.ring-carousel", "ring-carousel", "Carousels",
     "Pictures on cards round a ring that turns each one to the front: a gallery or a list of steps.",
     ["carousel", "ring", "gallery", "cards"]),
    ("graphic.path-carousel", "path-carousel", "Carousels",
     "Pictures on cards gliding along a curve across the frame, one after another.",
     ["carousel", "path", "gallery", "cards"]),
    ("graphic.cover-flow", "cover-flow", "Carousels",
     "Covers in a row, the middle one facing the camera and the rest turned away, stepping along.",
     ["carousel", "covers", "gallery", "albums"]),
    ("graphic.3d-phone", "3d-phone", "Device mockups",
     "A phone in 3D turns in to show a screenshot or a screen recording's still on its screen.",
     ["3d", "phone", "mockup", "device", "app"]),
    ("graphic.3d-tablet", "3d-tablet", "Device mockups",
     "A tablet in 3D turns in to show a screenshot on its screen.",
     ["3d", "tablet", "mockup", "device"]),
    ("graphic.3d-monitor", "3d-monitor", "Device mockups",
     "A monitor on its stand in 3D turns in to show a screenshot on its screen.",
     ["3d", "monitor", "desktop", "mockup", "device"]),
    ("graphic.3d-laptop", "3d-laptop", "Device mockups",
     "A laptop in 3D opens its lid as it turns in, a screenshot on its screen.",
     ["3d", "laptop", "mockup", "device"]),
    ("graphic.timer.clean", "timer-clean", "Timers",
     "A plain countdown in light figures with a thin line running out.", ["timer", "countdown"]),
    ("graphic.timer.ring", "timer-ring", "Timers",
     "A countdown inside a ring that empties as the time runs out.", ["timer", "countdown", "ring"]),
    ("graphic.timer.flap", "timer-flap", "Timers",
     "A split-flap countdown whose figures flip as they change.", ["timer", "countdown", "flip"]),
    ("graphic.timer.live", "timer-live", "Timers",
     "A LIVE badge with the time until going on air: the start of a stream.",
     ["timer", "countdown", "live", "stream"]),
    ("graphic.timer.stopwatch", "timer-stopwatch", "Timers",
     "A stopwatch counting up with a sweeping hand and hundredths: speed runs and challenges.",
     ["timer", "stopwatch", "count up"]),
    ("graphic.timer.strip", "timer-strip", "Timers",
     "A strip along the bottom with a label and the time left, its fill draining: offers that end.",
     ["timer", "countdown", "offer", "bar"]),
    ("graphic.timer.big", "timer-big", "Timers",
     "Frame-filling figures counting down, each second punching in.", ["timer", "countdown", "big"]),
    ("graphic.timer.technical", "timer-technical", "Timers",
     "An instrument readout to the hundredth with a moving scale: launches and tech.",
     ["timer", "countdown", "technical", "launch"]),
    ("graphic.timer.sector", "timer-sector", "Timers",
     "A wedge shrinking round a clock face as the time runs out.", ["timer", "countdown", "clock"]),
    ("graphic.timer.capsules", "timer-capsules", "Timers",
     "Days, hours, minutes and seconds in capsules of their own: a launch days away.",
     ["timer", "countdown", "launch", "days"]),
]

# The kinetic texts drawn by code pages: (id, code preset, group, use_when, tags), in
# the text tab's kinetic section.
CODE_TEXT_ITEMS = [
    ("text.beat_words", "beat-words", "Word by word",
     "Words punch in one a beat, harder on each bar's first: a hook cut to the music.",
     ["kinetic", "beat", "music", "words"]),
    ("text.letter_drop", "letter-drop", "Letter by letter",
     "Letters drop in one by one and bounce as they land: playful titles.",
     ["kinetic", "letters", "drop", "bounce"]),
    ("text.char_slam", "char-slam", "Letter by letter",
     "Characters slam down one by one with a flash and a jolt: loud, short words.",
     ["kinetic", "letters", "slam", "impact"]),
    ("text.split_flap", "split-flap", "Letter by letter",
     "A departures-board line whose cells flip through letters before they land: travel, reveals.",
     ["kinetic", "flip", "board", "airport"]),
    ("text.stretch_type", "stretch-type", "Shapes & 3D",
     "A word springs in stretched and settles with a stretch running through it.",
     ["kinetic", "stretch", "elastic"]),
    ("text.ink_reveal", "ink-reveal", "Reveals",
     "Ink spreads in blots and the line shows through it: calm, crafted openings.",
     ["kinetic", "ink", "reveal"]),
    ("text.write_on", "write-on", "Reveals",
     "A word traced by a pen, then filled: a signature or a handwritten touch.",
     ["kinetic", "write", "pen", "reveal"]),
    ("text.morph_text", "morph-text", "Word by word",
     "Each word blurs and spreads into the next: a list of qualities in one place.",
     ["kinetic", "morph", "words"]),
    ("text.marquee_3d", "marquee-3d", "Shapes & 3D",
     "A band of text running round a tilted drum: drops, sales and announcements.",
     ["kinetic", "marquee", "3d", "scroll"]),
    ("text.text_path", "text-path", "Shapes & 3D",
     "A line of text rides a rolling wave across the frame.",
     ["kinetic", "path", "wave", "flow"]),
    ("text.particle_text", "particle-text", "Shapes & 3D",
     "Sparks fly in and gather into a word that glitters.",
     ["kinetic", "particles", "sparkle", "word"]),
]

# Entries of other sections and groups that a code page draws: the page takes the place of the
# family's own item under the same id and name. (id, code preset, name, group, seconds (None for
# the page's own length), use_when, tags, defaults that differ from the page's.)
CODE_PLACED_ITEMS = [
    ("text.word_cycle", "headline-slam", "Word cycle", "Word by word", None,
     "Words take one place in turn, each slamming in over the last: a list of qualities.",
     ["kinetic", "cycle", "words", "slam"], {"words": "FAST, SIMPLE, YOURS"}),
    ("text.typewriter", "typewriter", "Typewriter", "Letter by letter", None,
     "The letters type on one at a time behind a blinking cursor.",
     ["kinetic", "typing", "letters", "cursor"], {}),
    ("graphic.cta.phone_end_card", "phone-mockup", "Phone end card", "End CTAs", None,
     "A phone slides up with the app's last screen on it: end on the app itself.",
     ["end card", "cta", "phone", "mockup"], {"title": "Get the app"}),
    ("graphic.element.news_ticker", "news-ticker", "News ticker", "Small elements", None,
     "A headline runs along a breaking-news bar.", ["news", "ticker", "headline"],
     # An empty label leaves the page's own "BREAKING": only the headline asks for words.
     {"label": ""}),
    ("graphic.element.chapter_progress", "chapter-progress", "Chapter progress",
     "Small elements", None,
     "A segmented bar filling chapter by chapter, the current chapter's title above it.",
     ["chapters", "progress", "bar"], {}),
    ("graphic.saas.generating_state", "generating-state", "Generating state", "SaaS · Product",
     None, "A card that shows the product at work: a spinner, a status and a bar filling.",
     ["scene", "ai", "loading", "progress"], {}),
    ("graphic.saas.product_window_click", "browser-mockup", "Product window click",
     "SaaS · Product", None,
     "The product in a browser window: its address typed and its page scrolled into view.",
     ["scene", "window", "browser", "demo"], {}),
    ("graphic.saas.cross_device", "laptop-mockup", "Cross device", "SaaS · Product", None,
     "A laptop opens and its screen lights with the product: the desktop side of a product.",
     ["scene", "devices", "laptop"], {}),
    ("graphic.saas.terminal_deploy", "terminal-type", "Terminal deploy", "SaaS · Product", None,
     "A terminal types the deploy and prints where it went live.",
     ["scene", "developer", "terminal"], {}),
    ("graphic.saas.waitlist_counter", "waitlist-counter", "Waitlist counter", "SaaS · Launch",
     None, "The number of people waiting rolls up, faces fill in, and the button to join pulses.",
     ["scene", "launch", "waitlist", "count"], {}),
    ("graphic.sticker.big_like", "emoji-player", "Big like", "Social & Follow", None,
     "A big thumbs-up moving by itself: ask viewers for a like.",
     ["sticker", "social", "like", "emoji"], {"emoji": "thumbs-up"}),
    # The overlays across a cut, centred on it: they cover the frame in the middle of the layer.
    ("transition.overlay_celluloid_wipe", "light-flash", "Celluloid wipe",
     "Overlays across a cut", 1.6,
     "A warm band of light, like the burnt edge of a reel, sweeps over the cut and flares to "
     "white on it.", ["transition", "film", "light"], {}),
    ("transition.overlay_iris", "circle-burst", "Iris", "Overlays across a cut", 1.6,
     "Rings of colour burst from a point to close on the cut, then open on the next clip.",
     ["transition", "iris", "circle"], {}),
    ("transition.overlay_blinds", "blinds-cut", "Blinds", "Overlays across a cut", 1.6,
     "Slats close like blinds over the cut and open again.", ["transition", "blinds"], {}),
    ("transition.overlay_panel_sweep", "panel-wipe", "Panel sweep", "Overlays across a cut", 1.6,
     "Slanted panels sweep over the cut one after another.",
     ["transition", "panels", "sweep"], {}),
    ("transition.overlay_glass_wipe", "tile-cover", "Glass wipe", "Overlays across a cut", 1.6,
     "Panes pop in along a diagonal to cover the cut, then shrink away.",
     ["transition", "tiles", "panes"], {"colors": "#dfe6ff, #aebcf5"}),
    ("transition.overlay_ink_scrawl", "ink-blot", "Ink scrawl", "Overlays across a cut", 1.6,
     "Blots of ink spread to cover the cut and draw back.",
     ["transition", "ink", "hand-drawn"], {}),
]

CODE_KINDS = {"color": "color", "number": "number", "text": "text", "list": "list", "lottie": "lottie",
              "image": "image", "images": "images"}


def code_entry(pages, id_, preset, name, tab, section, group, seconds, use_when, tags,
               defaults):
    if preset not in pages:
        sys.exit(f"the code-layer catalogue has no page {preset}")
    page = pages[preset]
    values = []
    for var in page.get("vars", []):
        kind = CODE_KINDS.get(var.get("kind"), "text")
        value = {"name": var["name"], "label": var.get("label", label_of(var["name"])),
                 "kind": kind, "default": defaults.get(var["name"], var.get("default", ""))}
        if kind == "text":
            value["max"] = 200
        values.append(value)
    if set(defaults) - {v["name"] for v in values}:
        sys.exit(f"{id_} sets a default its page doesn't take")
    if seconds is None:
        seconds = page.get("duration_ms", 3000) / 1000
    values.append({"name": "length", "label": "Length", "kind": "seconds",
                   "default": seconds, "min": 0.5, "max": 30.0})
    where = "cut_centre" if tab == "transitions" else "playhead"
    return entry(id_, name or page["name"], tab, section, group,
                 {"type": "code", "preset": preset}, values, use_when, tags, seconds, where,
                 f"graphic:{preset}")


def code_entries():
    pages = {p["id"]: p for p in json.loads(CODE_CATALOGUE.read_text())}
    out = []
    items = [("graphics", "presets", item) for item in CODE_ITEMS]
    items += [("text", "kinetic", item) for item in CODE_TEXT_ITEMS]
    for tab, section, (id_, preset, group, use_when, tags) in items:
        out.append(code_entry(pages, id_, preset, None, tab, section, group, None, use_when,
                              tags, {}))
    for id_, preset, name, group, seconds, use_when, tags, defaults in CODE_PLACED_ITEMS:
        tab, section = TRANSCRIBED_PLACE[id_]
        out.append(code_entry(pages, id_, preset, name, tab, section, group, seconds, use_when,
                              tags, defaults))
    used = [e["how"]["preset"] for e in out]
    if len(set(used)) != len(used):
        sys.exit("a code page is named by two entries")
    return out


# ---- the templates section: whole small scenes to start from, each one of the recipes ----

# (key, recipe, fixed options, name, default text, extra values, use_when, tags)
TEMPLATE_ITEMS = [
    ("logo_reveal", "logo_reveal", None, "Logo reveal", "QUILLMONT", [],
     "The name set like a logo with a typed tagline: open or close a video.",
     ["logo", "brand", "intro"]),
    ("end_card", "outro_cta", None, "End card", "Try it free", [],
     "An outro with a call-to-action button to end on.", ["outro", "cta", "end card"]),
    ("feature_highlight", "kicker_headline", None, "Feature highlight", "Share in one click", [],
     "One feature named big under a small kicker line.", ["feature", "product"]),
    ("lower_third_logo", "lower_third", None, "Lower third with logo", "Ada Park", [],
     "A name and a title in the lower third, with room for the brand.",
     ["lower third", "name", "brand"]),
    ("chapter_title", "chapter_numeral", None, "Chapter title", "Getting started", [],
     "A big chapter number with its title: split a long video into parts.",
     ["chapter", "section", "title"]),
    ("big_number", "big_stat", None, "Big number", "3x faster", ["values"],
     "One big figure that counts up, with a line under it.", ["number", "stat"]),
    # The explainer's icon step, starting a walk-through at its first of three steps.
    ("step_callout", "moment_title", {"style": "icon_step", "place": 1, "of": 3}, "Step callout",
     None, [],
     "One numbered step with an icon: walk through a process.", ["step", "explainer"]),
    ("before_after", "before_after", None, "Before and after", "Before / After", [],
     "Before and after, side by side with labels.", ["before and after", "compare"]),
]


def template_entries():
    out = []
    for key, recipe, fixed, name, text, extra, use_when, tags in TEMPLATE_ITEMS:
        if recipe == "moment_title":
            values = [dict(v, default=fixed[v["name"]]) if v["name"] in fixed else v
                      for v in explainer_values(fixed["style"])]
        else:
            values = shot_values(recipe, text, extra, False)
        out.append(recipe_entry(f"graphic.template.{key}", name, "templates", "Templates",
                                recipe, fixed, values, use_when, ["template"] + tags))
    return out


# ---- the made elements of the board catalogue (tools/catalogs/layouts/make_board_elements.py) ----

ELEMENT_GROUPS = [
    ("Price Tags & Coupons", "pops onto the shot: prices, offers and sales.",
     ["sale", "offer", "badge"],
     "50_off_burst flash_sale free_delivery_badge new_seal price_tag buy_2_get_1 receipt_strip "
     "flip_countdown ribbon_banner corner_ribbon order_now_button add_to_cart only_3_left "
     "free_gift sold_out_stamp cash_on_delivery best_price"),
    ("Badges & Seals", "stamps a mark of trust or pride on the shot.", ["badge", "seal", "trust"],
     "award_rosette laurel_award caution_tape bookmark_flag link_below_badge approved_stamp "
     "since_badge postage_stamp verified_seal"),
    ("Pointers & Marks", "points the eye at what matters in the shot.",
     ["pointer", "mark", "emphasis"],
     "curly_arrow look_here_note scribble_circle scribble_underline marker_highlight "
     "emphasis_lines click_here_cursor visit_us_pin radar_pin press_button_cursor"),
    ("Fun & Stickers", "adds a playful sticker over the shot.", ["sticker", "fun"],
     "comic_speech_bubble pow_burst likes_bubble star_rating_card avatar_proof_stack washi_tape "
     "polaroid_tape sparkle_cluster confetti_burst sticky_note neon_open_sign"),
    ("Social & Follow", "asks viewers to follow, like, save or share.",
     ["social", "follow", "cta"],
     "subscribe_button subscribed_state channel_subscribe_card hit_the_bell follow_avatar "
     "follow_handle send_to_a_friend save_this comment_keyword big_like heart_burst view_counter "
     "follower_milestone new_order_toast"),
    ("Local business", "tells viewers how to reach a shop or service.", ["local", "contact"],
     "message_us call_now book_now grand_opening we_re_hiring"),
    ("Animated", "keeps viewers watching: a sticker that pops over the shot.",
     ["sticker", "retention"],
     "big_play_button wait_for_it watch_till_the_end part_2_sticker step_number pause_here "
     "bold_arrow bold_scribble_circle yes_no_marks before_after_tags spoiler_alert hot_take"),
]

ELEMENT_NAMES = {"50_off_burst": "50% off burst", "buy_2_get_1": "Buy 2 get 1",
                 "part_2_sticker": "Part 2", "we_re_hiring": "We're hiring",
                 "only_3_left": "Only 3 left", "yes_no_marks": "Yes and no marks",
                 "before_after_tags": "Before and after tags"}


def element_entries():
    out = []
    for group, use_when, tags, ids in ELEMENT_GROUPS:
        section = "stickers" if group == "Animated" else "presets"
        for design in ids.split():
            name = ELEMENT_NAMES.get(design, label_of(design))
            out.append(recipe_entry(f"graphic.sticker.{design}", name, section, group,
                                    "saas_scene", {"style": "board", "design": design},
                                    board_values(design), f"{name} {use_when}",
                                    ["sticker"] + tags))
    return out


def transcribed_ids():
    """(id, tab, section) in the transcribed order."""
    listed = []
    place = None
    for line in (HERE / "ids.txt").read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        if line.startswith("= "):
            tab, section = (part.strip() for part in line[2:].split("/"))
            place = (tab, section)
            continue
        listed.append((line.strip(), *place))
    return listed


def check_against_list(entries):
    listed = transcribed_ids()
    ids = [i for i, _, _ in listed]
    if len(set(ids)) != len(ids):
        sys.exit("ids.txt lists an id twice")
    where = {i: (n, tab, section) for n, (i, tab, section) in enumerate(listed)}
    last = -1
    seen = set()
    for e in entries:
        i = e["id"]
        if i in seen:
            sys.exit(f"{i} is made twice")
        seen.add(i)
        if i not in where:
            sys.exit(f"{i} is not a catalogue id")
        n, tab, section = where[i]
        if (e["tab"], e["section"]) != (tab, section):
            sys.exit(f"{i} belongs under {tab} / {section}")
        if n < last:
            sys.exit(f"{i} is out of catalogue order")
        last = n


# Former ids that still find an entry: the names entries had before they were renamed, moved to
# their section's prefix or spelt in the catalogue's present style. Saved projects, favourites
# and agents' scripts may still name them.
ALIASES = {
    "text.line_reveal": ["text.decode", "text.line_up"],
    "text.beat_words": ["text.word_punch", "text.beat_punch"],
    "text.typewriter": ["text.typing", "text.type_on", "text.typewriter_cursor"],
    "text.split_flap": ["text.flap_board", "text.departures", "text.split_flap_board"],
    "camera.ken_burns": ["camera.ken_burns_zoom", "camera.slow_zoom"],
    "overlay.matrix_rain": ["overlay.code_rain", "overlay.digital_rain"],
    "animate.entrance.pop": ["animate.entrance.pop_in", "animate.entrance.scale_in"],
    "graphic.cta.logo_end_card": ["graphic.cta.logo_end", "graphic.end_cta.logo"],
    "graphic.bar-chart": ["graphic.bar_chart", "graphic.chart.bars", "graphic.bars"],
    "graphic.line-chart": ["graphic.line_chart", "graphic.chart.line", "graphic.line_graph"],
    "graphic.kpi-ring": ["graphic.kpi_ring", "graphic.progress-ring"],
    "graphic.stat-counter": ["graphic.stat_counter", "graphic.counter", "graphic.number-counter"],
    "graphic.donut-chart": ["graphic.donut_chart", "graphic.pie-chart"],
    "graphic.timer.clean": ["graphic.timer", "graphic.countdown"],
    "look.teal-orange": ["look.teal_orange", "look.orange_teal", "look.blockbuster"],
    "transition.dissolve": ["transition.cross_dissolve", "transition.crossfade",
                            "transition.fade"],
    "transition.dip_black": ["transition.fade_black", "transition.fade_to_black"],
    "transition.dip_white": ["transition.fade_white", "transition.fade_to_white"],
}


def with_aliases(entries):
    ids = {e["id"] for e in entries}
    if set(ALIASES) - ids:
        sys.exit(f"aliases for entries that aren't made: {sorted(set(ALIASES) - ids)}")
    seen = set()
    for e in entries:
        for alias in ALIASES.get(e["id"], []):
            if alias in ids:
                sys.exit(f"the alias {alias} is an id")
            if alias in seen:
                sys.exit(f"the alias {alias} is given twice")
            seen.add(alias)
            e["aliases"] = ALIASES[e["id"]]
    return entries


def render(entries):
    return json.dumps(entries, indent=1, ensure_ascii=False) + "\n"


TRANSCRIBED_ORDER = {}
TRANSCRIBED_PLACE = {}


def main(argv):
    TRANSCRIBED_ORDER.update({i: n for n, (i, _, _) in enumerate(transcribed_ids())})
    TRANSCRIBED_PLACE.update({i: (tab, section) for i, tab, section in transcribed_ids()})
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    out = pathlib.Path(args[0])
    entries = with_aliases(make_entries())
    check_against_list(entries)
    text = render(entries)
    if check:
        if not out.exists() or out.read_text() != text:
            sys.exit(f"{out} is not what make_presets.py makes: run it again")
        print(f"{len(entries)} entries, as made")
        return
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text)
    print(f"{len(entries)} entries")


if __name__ == "__main__":
    main(sys.argv)
