/*
 * Builds constant descriptions of the brand kit types, pairing struct members with a key, a
 * presence rule, a help text and often a rule for leaving the field out. The `describe` overloads
 * take an unnamed pointer that is never read: its type alone picks the description, so a null
 * pointer of the right type will do. The tables are function-local `static constexpr`, so a
 * returned reference stays valid for the whole run. Keys and help texts are plain strings that
 * don't follow a rename in C++, whereas a `&T::member` that no longer exists stops the build.
 */
#include "qm/core/model/project/brand.hpp"

namespace qm_core::model::brand {

namespace rec = qm_core::rec;

namespace {

// The skip test for `Brand`'s `defaults` field. The pointer is cast without a check, so it must
// point at a `KitDefaults`. The struct is compared whole with a fresh one: a single setting that
// differs from its initial value makes this false.
bool defaults_unset(const void* p) { return *static_cast<const KitDefaults*>(p) == KitDefaults{}; }

}  // namespace

const rec::EnumDesc& describe(const SafeZone*) {
  // The margins are prose; nothing in this function computes them. `all` worked out on 1080 ×
  // 1920: Reels' 14% and 35% of the height are 268.8 and 672, its 6% of the width is 64.8, so the
  // largest margins are 288 top (Shorts), 672 bottom, 120 left (TikTok) and 192 right (Shorts).
  // Changing one platform's row can change what `all` has to cover.
  static constexpr rec::EnumValue values[] = {
      {"tiktok", "TikTok (in-feed): 240 top, 660 bottom, 120 each side, on 1080 × 1920."},
      {"reels", "Instagram Reels: 14% top, 35% bottom, 6% each side."},
      {"facebook",
       "Facebook Reels (Meta's unified Reels layout since June 2025): 14% top, 35%\n"
       "bottom, 6% each side."},
      {"shorts", "YouTube Shorts: 288 top, 672 bottom, 48 left, 192 right."},
      {"all", "Safe on all of them (the largest margin on each side)."},
  };
  static constexpr auto desc = rec::enum_desc<SafeZone>(
      "SafeZone", values,
      "Where a vertical video's platform puts its own buttons and captions: keep text,\n"
      "faces and logos inside the rest.",
      "qm_core::model::brand::SafeZone");
  return desc;
}

const rec::RecordDesc& describe(const KitDefaults*) {
  using T = KitDefaults;
  // None of the three is required and each has its own `skip_none`, so a kit can set one default
  // without the others.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::watermark>(
          "watermark", rec::optional_defaulted,
          "The watermark every video with the kit has (usually its logo mark).", rec::skip_none),
      rec::field<&T::safe_zone>("safe_zone", rec::optional_defaulted,
                                "The platform its vertical videos are made for.", rec::skip_none),
      rec::field<&T::loudness>(
          "loudness", rec::optional_defaulted,
          "The loudness its exports are levelled to, LUFS integrated (−14 suits YouTube,\n"
          "Instagram and TikTok).",
          rec::skip_none),
  };
  // Built from `fields`, which is static too, so nothing the description refers to ends with the
  // call.
  static constexpr rec::RecordDesc desc{"KitDefaults", fields,
                                        "A brand kit's project defaults (Brand kit › Defaults).",
                                        "qm_core::model::brand::KitDefaults"};
  return desc;
}

const rec::RecordDesc& describe(const KitLut*) {
  using T = KitLut;
  // The key `default` differs from its member `is_default` because `default` is a reserved word in
  // C++. The two flags have `skip_false`, while `bytes` has no skip rule, so a size of 0 gets no
  // special treatment.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::name>("name", rec::required, "Its name, as shown and as agents ask for it."),
      rec::field<&T::path>("path", rec::required, "The `.cube` file, in the kit's folder."),
      rec::field<&T::size>("size", rec::required, "Points per side of the cube."),
      rec::field<&T::bytes>("bytes", rec::defaulted, "File size in bytes."),
      rec::field<&T::log>("log", rec::defaulted, "Its name suggests it expects log camera footage.",
                          rec::skip_false),
      rec::field<&T::is_default>("default", rec::defaulted, "The one offered first.",
                                 rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"KitLut", fields, "A LUT in a brand kit.",
                                        "qm_core::model::brand::KitLut"};
  return desc;
}

const rec::RecordDesc& describe(const KitCharacter*) {
  using T = KitCharacter;
  // `artboards`, `inputs` and `bytes` are stored facts about the `.riv` file, so code that
  // replaces the file has to refresh them as well.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::name>("name", rec::required, "Its name, as shown and as agents ask for it."),
      rec::field<&T::path>("path", rec::required, "The `.riv` file, in the kit's folder."),
      rec::field<&T::artboards>("artboards", rec::defaulted, "How many artboards it has."),
      rec::field<&T::inputs>("inputs", rec::defaulted, "How many state machine inputs it has."),
      rec::field<&T::bytes>("bytes", rec::defaulted, "File size in bytes."),
      rec::field<&T::is_default>("default", rec::defaulted, "The one offered first.",
                                 rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "KitCharacter", fields,
      "A Rive character in a brand kit. What's shown is stored, so listing kits never reads\n"
      "a large `.riv`.",
      "qm_core::model::brand::KitCharacter"};
  return desc;
}

const rec::RecordDesc& describe(const Brand*) {
  using T = Brand;
  // Shorthand for the optional fields below. It has to be `constexpr` because the static table's
  // initialiser is a constant expression.
  constexpr auto opt = rec::optional_defaulted;
  // Five fields are required and have no skip rule: the name and the primary, accent, background
  // and text colours. The lists use `skip_empty`. `favourite_sound` uses `skip_eq(1)`, which
  // matches the on state, so off is the value that must be written out; `brand_favourites_in_use`
  // reads that flag.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::name>("name", rec::required, "Its name (\"Quillmont\")."),
      rec::field<&T::primary>("primary", rec::required,
                              "Main colour, `#RRGGBB` (buttons, bars, shapes)."),
      rec::field<&T::secondary>("secondary", opt, "Second colour, `#RRGGBB`.", rec::skip_none),
      rec::field<&T::accent>("accent", rec::required,
                             "Emphasis colour, `#RRGGBB` (accent words, highlights, underlines)."),
      rec::field<&T::background>("background", rec::required, "Background, `#RRGGBB`."),
      rec::field<&T::text>("text", rec::required, "Text colour, `#RRGGBB`."),
      rec::field<&T::heading_font>("heading_font", opt, "Headline font family (an installed font).",
                                   rec::skip_none),
      rec::field<&T::body_font>("body_font", opt, "Body font family.", rec::skip_none),
      rec::field<&T::logo>("logo", opt, "Logo image file.", rec::skip_none),
      rec::field<&T::logo_wordmark>(
          "logo_wordmark", opt,
          "The name set as type (a wide logo for end cards and lower thirds).", rec::skip_none),
      rec::field<&T::logo_mark>("logo_mark", opt, "The square mark (icon, avatar, watermark).",
                                rec::skip_none),
      rec::field<&T::logo_inverted>(
          "logo_inverted", opt,
          "The logo for the opposite background (light on dark, or dark on light).",
          rec::skip_none),
      rec::field<&T::tagline>("tagline", opt,
                              "The line it's known by (\"Your team's work, finally in flow.\").",
                              rec::skip_none),
      rec::field<&T::website>("website", opt, "Its site (\"quillmont.example\").", rec::skip_none),
      rec::field<&T::cta>("cta", opt, "Call to action (\"Start free at quillmont.example\").",
                          rec::skip_none),
      rec::field<&T::notes>(
          "notes", opt,
          "What the AI should know about the brand: voice and tone, audience, product\n"
          "facts, words to use and avoid. Every project with the brand shares it.",
          rec::skip_none),
      rec::field<&T::favourites>(
          "favourites", rec::defaulted,
          "What the brand always uses, starred by the person: title and effect presets\n"
          "(\"text:bold-title\", \"transitions:whip\"), their own saved presets (a file path)\n"
          "and sounds (\"sfx:<id>\"). Shown first for projects with the brand; agents reach\n"
          "for these before anything else.",
          rec::skip_empty),
      rec::field<&T::favourite_sound>(
          "favourite_sound", rec::defaulted,
          "Whether the AI reaches for the music and sounds in `favourites` first. Off, every\n"
          "video picks its own, and the kit's other favourites still count.",
          rec::skip_eq(1)),
      rec::field<&T::filler_words>(
          "filler_words", rec::defaulted,
          "More words to cut as fillers in this brand's videos, besides the built-in list:\n"
          "every speaker has their own verbal habits.",
          rec::skip_empty),
      rec::field<&T::luts>(
          "luts", rec::defaulted,
          "The brand's LUTs (files in the kit's own folder). Offered first in the LUT chooser.\n"
          "Applying a kit never regrades a video; a whole-video AI build puts the default one\n"
          "(never one made for log footage) on the footage it builds with.",
          rec::skip_empty),
      rec::field<&T::characters>(
          "characters", rec::defaulted,
          "The brand's Rive characters (files in the kit's own folder). Offered first in the\n"
          "character picker.",
          rec::skip_empty),
      rec::field<&T::defaults>(
          "defaults", rec::defaulted,
          "What every project with the kit starts with: its watermark, safe zone and export\n"
          "loudness. Filled in when a project takes the kit, where the project hasn't its\n"
          "own yet; a project's own choice (or turning one off) stays.",
          rec::skip_if(&defaults_unset)),
  };
  static constexpr rec::RecordDesc desc{
      "Brand", fields, "A brand: what everything new is made with unless told otherwise.",
      "qm_core::model::brand::Brand"};
  return desc;
}

}  // namespace qm_core::model::brand
