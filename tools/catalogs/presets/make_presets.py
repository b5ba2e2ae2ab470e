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
    # The catalogue keeps the transcribed order, whatever order the families are made in.
    out.sort(key=lambda e: TRANSCRIBED_ORDER[e["id"]])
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


def render(entries):
    return json.dumps(entries, indent=1, ensure_ascii=False) + "\n"


TRANSCRIBED_ORDER = {}


def main(argv):
    TRANSCRIBED_ORDER.update({i: n for n, (i, _, _) in enumerate(transcribed_ids())})
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    out = pathlib.Path(args[0])
    entries = make_entries()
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
