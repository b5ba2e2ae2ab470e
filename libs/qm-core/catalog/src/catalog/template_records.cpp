/*
 * Maps the template types to the tables that the generic reader in rec works from: keys, members
 * and presence rules for a record, accepted texts for an enum. The pointer type alone picks a
 * describe overload and the unnamed argument is never read, so a null pointer serves. Reading
 * starts at ProjectTemplate, whose members lead on to scenes, slots, shots, overlays, pace,
 * captions and music. The tables are static because the returned descriptor still refers to them
 * after the call. TemplateFill stands apart: it describes the answer to a template, which
 * draft_fill in templates.cpp builds.
 */
#include "qm/core/catalog/template_records.hpp"

#include "catalog/record_fields.hpp"

namespace qm_core::catalog::project_template {

using detail::usize_field;

const rec::EnumDesc& describe(const TemplateStatus*) {
  // Each row holds a text and its description but no enumerator, so check any new row or change of
  // order against the enum's own declaration. The texts are what template files contain, and
  // renaming one stops files that use the old text from being read.
  static constexpr rec::EnumValue values[] = {
      {"draft", "Still being tested: listed only when drafts are asked for."},
      {"shipped", "Always listed."},
  };
  static constexpr auto desc = rec::enum_desc<TemplateStatus>(
      "TemplateStatus", values, "Whether a template is offered by default.",
      "qm_core::catalog::project_template::TemplateStatus");
  return desc;
}

// ProjectTemplate marks its source field as defaulted, so a template may leave this out, whereas
// its status must be written.
const rec::EnumDesc& describe(const TemplateSource*) {
  static constexpr rec::EnumValue values[] = {
      {"take", "A person's transcribed video take."},
      {"recording", "A screen recording with nobody on screen."},
      {"topic", "A subject with no footage: only words are supplied."},
  };
  static constexpr auto desc =
      rec::enum_desc<TemplateSource>("TemplateSource", values, "What the video is made from.",
                                     "qm_core::catalog::project_template::TemplateSource");
  return desc;
}

// Every slot has to state its kind, since TemplateSlot marks that key required. The kind is
// separate from the slot's name: draft_scene looks slots up by the names "headline" and "word" and
// doesn't consult the kind.
const rec::EnumDesc& describe(const SlotKind*) {
  static constexpr rec::EnumValue values[] = {
      {"transcript_lines", "Lines taken from the speaker's own words."},
      {"words", "A short text."},
      {"list", "Several short texts, separated by commas."},
      {"number", "A number that the speaker said or the brief gives."},
      {"footage", "A media item of the project, by its id."},
  };
  static constexpr auto desc =
      rec::enum_desc<SlotKind>("SlotKind", values, "What fills a template slot.",
                               "qm_core::catalog::project_template::SlotKind");
  return desc;
}

const rec::RecordDesc& describe(const TemplateSlot*) {
  using S = TemplateSlot;
  // Both limits go through usize_field, which reads them with the "usize" texts rather than the
  // member type's ordinary form. They are optional, and a missing max has an effect: capacity in
  // templates.cpp turns it into 0, so draft_fill adds no problem or product sentences to a scene
  // whose "lines" slot has no max.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&S::kind>("kind", rec::required, "What fills the slot."),
      usize_field<&S::min>("min", rec::optional_defaulted, "Least size of the fill."),
      usize_field<&S::max>("max", rec::optional_defaulted, "Greatest size of the fill."),
      rec::field<&S::hint>("hint", rec::required, "The instruction for whoever fills it."),
      rec::field<&S::required>("required", rec::defaulted, "The slot must be filled."),
  };
  static constexpr rec::RecordDesc desc{"TemplateSlot", fields, "One slot of a template scene.",
                                        "qm_core::catalog::project_template::TemplateSlot"};
  return desc;
}

const rec::RecordDesc& describe(const TemplateShot*) {
  using S = TemplateShot;
  // The member is called required_slots because "requires" is a C++ keyword, while the key keeps
  // the plain word. No key is mandatory here: template_item_key names a shot by its preset, then
  // by its work slot, then as "plain". A shot that leaves out "requires" has an empty list, which
  // usable_shots counts as satisfied.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&S::preset>("preset", rec::optional_defaulted, "The preset that makes the shot."),
      rec::field<&S::work>("work", rec::optional_defaulted,
                           "A slot whose media the shot shows plainly."),
      rec::field<&S::needs>("needs", rec::optional_defaulted,
                            "What the shot needs besides its slots."),
      rec::field<&S::values>("values", rec::defaulted, "Preset variable to the slot supplying it."),
      rec::field<&S::required_slots>("requires", rec::defaulted,
                                     "Slots that must be filled for the shot to be used."),
      rec::field<&S::fixed>("fixed", rec::defaulted, "Preset variables given fixed values."),
  };
  static constexpr rec::RecordDesc desc{"TemplateShot", fields, "One way to show a scene.",
                                        "qm_core::catalog::project_template::TemplateShot"};
  return desc;
}

const rec::RecordDesc& describe(const TemplateOverlay*) {
  using O = TemplateOverlay;
  // Presence is stricter than for a shot. An overlay must name its preset and write out "values"
  // and "requires", even when they are empty, while a shot may leave out all three.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&O::preset>("preset", rec::required, "The preset drawn as the overlay."),
      rec::field<&O::values>("values", rec::required, "Preset variable to the slot supplying it."),
      rec::field<&O::required_slots>("requires", rec::required,
                                     "Slots that must be filled for the overlay to be used."),
      rec::field<&O::fixed>("fixed", rec::defaulted, "Preset variables given fixed values."),
      rec::field<&O::at>("at", rec::required, "The overlay's place in the scene."),
      rec::field<&O::top>("top", rec::optional_defaulted, "A vertical placement value."),
  };
  static constexpr rec::RecordDesc desc{"TemplateOverlay", fields, "One overlay of a scene.",
                                        "qm_core::catalog::project_template::TemplateOverlay"};
  return desc;
}

const rec::RecordDesc& describe(const TemplateScene*) {
  using S = TemplateScene;
  // Code depends on several of these values. The id becomes the key in TemplateFill::scenes, so
  // two scenes sharing an id would overwrite each other's entry there. The role is compared as
  // exact text with "hook", "proof", "cta", "problem" and "product", and any other role is left
  // unfilled by draft_fill. The required flag also decides whether a "cta" scene is drafted at
  // all.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&S::id>("id", rec::required, "The scene's name; a fill names it by this."),
      rec::field<&S::role>("role", rec::required, "What the scene does in the video."),
      rec::field<&S::seconds>("seconds", rec::required, "Shortest and longest length, seconds."),
      rec::field<&S::required>("required", rec::required, "A fill must fill this scene."),
      rec::field<&S::slots>("slots", rec::required, "The scene's slots by name."),
      rec::field<&S::shots>("shots", rec::required, "The shots that can show the scene."),
      rec::field<&S::beats>("beats", rec::defaulted, "Texts of the scene, in order."),
      rec::field<&S::overlays>("overlays", rec::defaulted, "Overlays laid over the scene."),
  };
  static constexpr rec::RecordDesc desc{"TemplateScene", fields, "One scene of a template.",
                                        "qm_core::catalog::project_template::TemplateScene"};
  return desc;
}

const rec::RecordDesc& describe(const TemplatePace*) {
  using P = TemplatePace;
  // All nine keys are required, although the pace block itself is optional in ProjectTemplate. A
  // template therefore leaves the block out or gives it in full; a partial block is a read error,
  // which makes the whole template unreadable.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&P::beat_seconds>("beat_seconds", rec::required,
                                   "Shortest and longest time between cuts, seconds."),
      rec::field<&P::order>("order", rec::required, "The kinds of shot to use, in order."),
      rec::field<&P::punch>("punch", rec::required, "Preset of the punch-in shot."),
      rec::field<&P::split>("split", rec::required, "Preset of the split shot."),
      rec::field<&P::split_font>("split_font", rec::required, "Font of the split shot's text."),
      rec::field<&P::insert_titles>("insert_titles", rec::required,
                                    "Presets of the title cards used as inserts."),
      rec::field<&P::insert_fills>("insert_fills", rec::required,
                                   "Background colours of the inserts."),
      rec::field<&P::hook_title>("hook_title", rec::required, "Preset of the opening title."),
      rec::field<&P::hook_font>("hook_font", rec::required, "Font of the opening title."),
  };
  static constexpr rec::RecordDesc desc{"TemplatePace", fields, "A template's pacing rules.",
                                        "qm_core::catalog::project_template::TemplatePace"};
  return desc;
}

const rec::RecordDesc& describe(const TemplateCaptions*) {
  using C = TemplateCaptions;
  // Only accent and overrides may be left out. A new setting added as required would make every
  // existing template text without it unreadable, so give it a defaulted presence or put it under
  // overrides.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&C::style>("style", rec::required, "Caption style name."),
      rec::field<&C::position>("position", rec::required, "Where the captions sit."),
      rec::field<&C::max_words>("max_words", rec::required, "Most words shown at once."),
      rec::field<&C::font>("font", rec::required, "Font family."),
      rec::field<&C::scale>("scale", rec::required, "Size factor."),
      rec::field<&C::accent>("accent", rec::optional_defaulted, "Accent colour, \"#RRGGBB\"."),
      rec::field<&C::overrides>("overrides", rec::defaulted,
                                "Further caption-style settings by key."),
  };
  static constexpr rec::RecordDesc desc{"TemplateCaptions", fields,
                                        "A template's caption settings.",
                                        "qm_core::catalog::project_template::TemplateCaptions"};
  return desc;
}

const rec::RecordDesc& describe(const TemplateMusic*) {
  using M = TemplateMusic;
  // Nothing here has a fallback, and ProjectTemplate requires the music block too, so each
  // template must state moods, kind and volume.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&M::moods>("moods", rec::required, "Mood words the music is chosen by."),
      rec::field<&M::kind>("kind", rec::required, "What kind of music."),
      rec::field<&M::volume>("volume", rec::required, "The music's volume."),
  };
  static constexpr rec::RecordDesc desc{"TemplateMusic", fields, "A template's music choice.",
                                        "qm_core::catalog::project_template::TemplateMusic"};
  return desc;
}

const rec::RecordDesc& describe(const ProjectTemplate*) {
  using T = ProjectTemplate;
  // The order of scenes matters beyond playback: when two scenes share a role, first_with_role
  // takes the earlier one and draft_fill never reaches the later. The id is compared byte for byte
  // by find, so case counts. As in TemplateSlot, max_sound_hits is a count and goes through
  // usize_field.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The template's identifier, matched exactly."),
      rec::field<&T::version>("version", rec::required, "The template's version."),
      rec::field<&T::name>("name", rec::required, "The title shown for the template."),
      rec::field<&T::status>("status", rec::required, "Draft or shipped."),
      rec::field<&T::evidence>("evidence", rec::required, "The notes that back the template."),
      rec::field<&T::use_when>("use_when", rec::required, "What the template is for."),
      rec::field<&T::aspect>("aspect", rec::required, "Aspect ratio, width:height."),
      rec::field<&T::length_s>("length_s", rec::required,
                               "Shortest and longest length of the video, seconds."),
      rec::field<&T::captions>("captions", rec::required, "The caption settings."),
      rec::field<&T::music>("music", rec::required, "The music choice."),
      rec::field<&T::looks>("looks", rec::defaulted, "Colour looks offered, by look id."),
      usize_field<&T::max_sound_hits>("max_sound_hits", rec::required,
                                      "Most sound effects in a video built from it."),
      rec::field<&T::zoom_on_clicks>("zoom_on_clicks", rec::defaulted,
                                     "Building also adds automatic zooms."),
      rec::field<&T::pace>("pace", rec::optional_defaulted, "The pacing rules."),
      rec::field<&T::source>("source", rec::defaulted, "What the video is made from."),
      rec::field<&T::example_fill>("example_fill", rec::defaulted, "An example fill."),
      rec::field<&T::scenes>("scenes", rec::required, "The scenes, in order."),
  };
  // The last argument is the full C++ name, while the first is the short one. Keep both in step
  // with the type when renaming it.
  static constexpr rec::RecordDesc desc{"ProjectTemplate", fields, "A whole-video plan.",
                                        "qm_core::catalog::project_template::ProjectTemplate"};
  return desc;
}

const rec::RecordDesc& describe(const TemplateFill*) {
  using F = TemplateFill;
  // The outer key is a scene id and the inner object is keyed by slot name, so a drafted hook
  // scene with id "open" could hold "lines" as [3, 4] beside a "headline" text. draft_fill sets
  // only scenes and leaves take empty for its caller.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&F::take>("take", rec::optional_defaulted, "Media id of the take."),
      rec::field<&F::scenes>("scenes", rec::required,
                             "Scene id to the object of that scene's filled slots."),
  };
  static constexpr rec::RecordDesc desc{"TemplateFill", fields, "A template's fill.",
                                        "qm_core::catalog::project_template::TemplateFill"};
  return desc;
}

}  // namespace qm_core::catalog::project_template
