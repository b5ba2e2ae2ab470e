/*
 * Lays out, as constant tables, the records that the asset, brand kit, cursor and font answers are
 * made of. A caller passes a pointer of the record's type to describe, overload resolution picks
 * the table, and a reference to a static RecordDesc comes back. The tables are built at compile
 * time, share no changing state and can be asked for in any order. Records that hold other
 * records, such as AssetLibrary and FontPackState, name only the member; the inner record has its
 * own overload.
 */
#include "records/asset_answers.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

// Ties each key to a member through a member pointer, so a wrong member name stops the build,
// while a wrong key string compiles and changes the answer.
const rec::RecordDesc& describe(const AssetEntry*) {
  using R = AssetEntry;
  // The four std::optional members, brand, duration_us, peaks and poster, are the ones marked
  // rec::optional; keep type and mark together when a member changes. Rows follow the members'
  // order in the struct, so a new member goes to the same place in both.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::brand>("brand", rec::optional, "The brand kit it belongs to."),
      rec::field<&R::category>("category", rec::required, "What it is listed as."),
      rec::field<&R::category_set>("category_set", rec::required, "The person chose its category."),
      rec::field<&R::duration_us>("duration_us", rec::optional,
                                  "Its length (µs), for footage and sound."),
      rec::field<&R::folder>("folder", rec::required,
                             "Its sub-folder of the library; empty at the top."),
      rec::field<&R::generated>("generated", rec::required, "Made by a sound or music generator."),
      rec::field<&R::group>("group", rec::required, "\"video\", \"image\", \"music\" or \"sfx\"."),
      rec::field<&R::kind>("kind", rec::required, "\"video\", \"image\" or \"audio\"."),
      rec::field<&R::modified_ms>("modified_ms", rec::required,
                                  "When it last changed (ms since 1970)."),
      rec::field<&R::name>("name", rec::required, "Its name as shown."),
      rec::field<&R::path>("path", rec::required, "Its file."),
      rec::field<&R::peaks>("peaks", rec::optional,
                            "64 sound levels (0-255) for a sound's picture."),
      rec::field<&R::poster>("poster", rec::optional, "Its picture."),
      rec::field<&R::tags>("tags", rec::required, "Its tags."),
  };
  // The array and the descriptor are both static: the descriptor is built over the array and is
  // returned by reference, so locals would leave callers with dangling data. The last string is
  // the type's qualified name as plain text, which the compiler does not check, so renaming the
  // struct means editing it by hand.
  static constexpr rec::RecordDesc desc{
      "AssetEntry", fields, "A file of the asset library, or a generated sound or music file.",
      "qm_desktop::records::AssetEntry"};
  return desc;
}

// Nothing here sorts or filters; the newest-first order has to be in assets before the record is
// written.
const rec::RecordDesc& describe(const AssetLibrary*) {
  using R = AssetLibrary;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::assets>("assets", rec::required, "Its files, newest first."),
      rec::field<&R::folder>("folder", rec::required, "The library's folder."),
      rec::field<&R::folders>("folders", rec::required, "Its sub-folders."),
  };
  static constexpr rec::RecordDesc desc{
      "AssetLibrary", fields, "The asset library: its folder, sub-folders and files, newest first.",
      "qm_desktop::records::AssetLibrary"};
  return desc;
}

// brand is a JsonValue, so its inner keys are not described by this table and a change to them
// will not show up here.
const rec::RecordDesc& describe(const BrandKitEntry*) {
  using R = BrandKitEntry;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::brand>("brand", rec::required,
                            "The kit's brand, as its Brand record writes it."),
      rec::field<&R::folder>("folder", rec::required, "Its folder."),
      rec::field<&R::missing>("missing", rec::required,
                              "Its LUT and character files that are gone."),
      rec::field<&R::projects>("projects", rec::required,
                               "Projects whose brand has this kit's name."),
      rec::field<&R::shared>("shared", rec::required, "It came from a kit file."),
  };
  static constexpr rec::RecordDesc desc{"BrandKitEntry", fields,
                                        "A brand kit as the brand list shows it.",
                                        "qm_desktop::records::BrandKitEntry"};
  return desc;
}

const rec::RecordDesc& describe(const CursorLibrary*) {
  using R = CursorLibrary;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::files>("files", rec::required, "Its PNG pictures, sorted."),
      rec::field<&R::folder>("folder", rec::required, "The folder."),
  };
  static constexpr rec::RecordDesc desc{"CursorLibrary", fields,
                                        "The cursor pictures folder and its pictures.",
                                        "qm_desktop::records::CursorLibrary"};
  return desc;
}

const rec::RecordDesc& describe(const FontPackChoice*) {
  using R = FontPackChoice;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::downloaded>("downloaded", rec::required, "It is downloaded."),
      rec::field<&R::pack>("pack", rec::optional, "The pack; none when the language needs none."),
      rec::field<&R::system_font>("system_font", rec::required, "A system font stands in for it."),
  };
  static constexpr rec::RecordDesc desc{"FontPackChoice", fields,
                                        "The font pack the interface's language needs.",
                                        "qm_desktop::records::FontPackChoice"};
  return desc;
}

// One row stands for one family, so id, which names the pack, need not be unique among rows.
// script holds the display name in spite of its key.
const rec::RecordDesc& describe(const InstalledPack*) {
  using R = InstalledPack;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::bytes>("bytes", rec::required, "Its files' size."),
      rec::field<&R::family>("family", rec::required, "Its family."),
      rec::field<&R::id>("id", rec::required, "The pack."),
      rec::field<&R::script>("script", rec::required, "The pack's display name."),
      rec::field<&R::serif>("serif", rec::required, "The serif family of the pack."),
      rec::field<&R::weights>("weights", rec::required, "Its weights."),
  };
  static constexpr rec::RecordDesc desc{"InstalledPack", fields, "A downloaded font pack family.",
                                        "qm_desktop::records::InstalledPack"};
  return desc;
}

// Byte order puts capitals before small letters, as "Z" before "a", so a locale-aware sort of
// system would break it.
const rec::RecordDesc& describe(const FontPacks*) {
  using R = FontPacks;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::packs>("packs", rec::required, "The downloaded pack families."),
      rec::field<&R::system>("system", rec::required,
                             "Scripts a system font covers, in byte order."),
  };
  static constexpr rec::RecordDesc desc{
      "FontPacks", fields, "The downloaded font packs and the scripts system fonts cover.",
      "qm_desktop::records::FontPacks"};
  return desc;
}

// done and total are both bytes, so 300 of 1200 is a quarter fetched. total starts at 0 in the
// struct, so check it before dividing.
const rec::RecordDesc& describe(const FontPackJob*) {
  using R = FontPackJob;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::done>("done", rec::required, "Bytes fetched."),
      rec::field<&R::family>("family", rec::required, "Its family."),
      rec::field<&R::id>("id", rec::required, "The pack."),
      rec::field<&R::system_font>("system_font", rec::required,
                                  "A system font stands in meanwhile."),
      rec::field<&R::total>("total", rec::required, "Bytes expected."),
  };
  static constexpr rec::RecordDesc desc{"FontPackJob", fields, "A font pack download.",
                                        "qm_desktop::records::FontPackJob"};
  return desc;
}

// Both fields use FontPackJob: failed may hold many, getting one at most. An unset getting means
// no download runs.
const rec::RecordDesc& describe(const FontPackState*) {
  using R = FontPackState;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::failed>("failed", rec::required, "Downloads that failed."),
      rec::field<&R::getting>("getting", rec::optional, "The download in progress."),
  };
  static constexpr rec::RecordDesc desc{
      "FontPackState", fields, "The font pack downloads in progress and those that failed.",
      "qm_desktop::records::FontPackState"};
  return desc;
}

// A hit carries no id, so family is the one field that names the font.
const rec::RecordDesc& describe(const WebFontHit*) {
  using R = WebFontHit;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::category>("category", rec::required, "Its category."),
      rec::field<&R::family>("family", rec::required, "Its family."),
      rec::field<&R::installed>("installed", rec::required, "It is installed."),
  };
  static constexpr rec::RecordDesc desc{"WebFontHit", fields, "A web font found by a search.",
                                        "qm_desktop::records::WebFontHit"};
  return desc;
}

}  // namespace qm_desktop::records
