/*
 * Describes the answers about the cache folder, a saved shot's contents and a footage file's
 * proxy. StorageUsage is the one record here that holds another of them, a list of CacheProject;
 * the rest stand alone. In each table a member that is std::optional in the struct is marked
 * optional and the others are required, so a change to one side needs the same change on the
 * other.
 */
#include "records/storage_answers.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const CacheProject*) {
  using R = CacheProject;
  // Here open is a yes or no about this one project, and path names its package, not a place in
  // the cache.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::bytes>("bytes", rec::required, "Cache bytes of its media."),
      rec::field<&R::modified_ms>("modified_ms", rec::required,
                                  "When it last changed (ms since 1970)."),
      rec::field<&R::open>("open", rec::required, "It is the open project."),
      rec::field<&R::path>("path", rec::required, "Its package."),
      rec::field<&R::title>("title", rec::required, "Its title."),
  };
  static constexpr rec::RecordDesc desc{"CacheProject", fields,
                                        "A library project's share of the cache.",
                                        "qm_desktop::records::CacheProject"};
  return desc;
}

const rec::RecordDesc& describe(const StorageUsage*) {
  using R = StorageUsage;
  // Projects lists only those with media in the cache, so a library project can be missing from
  // it. What no project's media accounts for goes to other_bytes. Without a set limit, limit_bytes
  // is absent, which is not the same as a limit of 0.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::by_kind>("by_kind", rec::required,
                              "Bytes by the cache's sub-folder (\"other\" for loose files)."),
      rec::field<&R::folder>("folder", rec::required, "The cache folder."),
      rec::field<&R::limit_bytes>("limit_bytes", rec::optional,
                                  "The size the cache is kept to, when one is set."),
      rec::field<&R::other_bytes>("other_bytes", rec::required,
                                  "Bytes no library project's media accounts for."),
      rec::field<&R::projects>("projects", rec::required,
                               "The projects with media in the cache, most bytes first."),
      rec::field<&R::proxy_bytes>("proxy_bytes", rec::required,
                                  "Bytes of the proxies, made again on demand."),
      rec::field<&R::total_bytes>("total_bytes", rec::required, "Bytes of the whole cache."),
  };
  // Built from the array above, so fields must come first, and both are static constexpr so that
  // they are fixed at build time and outlast the call.
  static constexpr rec::RecordDesc desc{"StorageUsage", fields, "How the cache folder is used.",
                                        "qm_desktop::records::StorageUsage"};
  return desc;
}

const rec::RecordDesc& describe(const CacheLocation*) {
  using R = CacheLocation;
  // The first key differs from its member because default is a C++ keyword and can't name one. The
  // order follows the key: default comes before folder, where is_default would come after it. In
  // next, the word "default" stands for the default folder and an absent value means no move, so
  // the two must not be mixed up.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::is_default>("default", rec::required, "It is the default folder."),
      rec::field<&R::folder>("folder", rec::required, "The cache folder."),
      rec::field<&R::next>(
          "next", rec::optional,
          "The folder it moves to next (\"default\" for the default one); none when it stays."),
  };
  static constexpr rec::RecordDesc desc{"CacheLocation", fields,
                                        "Where the cache is and where it would go next.",
                                        "qm_desktop::records::CacheLocation"};
  return desc;
}

const rec::RecordDesc& describe(const ShotContents*) {
  using R = ShotContents;
  // Clips, media and stack are lists of JSON values already in the form their own records write,
  // so their inner fields aren't described here. Only made_on may be missing.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::clips>("clips", rec::required, "Its clips, as their records write them."),
      rec::field<&R::made_on>("made_on", rec::optional, "The shape it was made on."),
      rec::field<&R::media>("media", rec::required, "Its media, as their records write them."),
      rec::field<&R::name>("name", rec::required, "Its name."),
      rec::field<&R::stack>("stack", rec::required, "Its layer order, as its records write it."),
  };
  static constexpr rec::RecordDesc desc{
      "ShotContents", fields,
      "A saved shot's parts, filled with its values, to add to the project.",
      "qm_desktop::records::ShotContents"};
  return desc;
}

const rec::RecordDesc& describe(const ProxyState*) {
  using R = ProxyState;
  // State is a plain string in the struct, so nothing in its type holds it to the four words named
  // here. Waiting is a flag of its own beside the state, not a fifth state. Both paths are absent
  // until the files are made, and reason is absent unless there is something to explain.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::media_id>("media_id", rec::required, "The media."),
      rec::field<&R::path>("path", rec::optional, "The proxy, once made."),
      rec::field<&R::progress>("progress", rec::required, "From 0 to 1 while it is made."),
      rec::field<&R::reason>("reason", rec::optional, "Why it failed or isn't made."),
      rec::field<&R::sound_path>("sound_path", rec::optional, "The proxy's sound, once made."),
      rec::field<&R::state>("state", rec::required,
                            "\"queued\", \"making\", \"ready\" or \"failed\"."),
      rec::field<&R::waiting>("waiting", rec::required,
                              "It waits for the export or the preview to let it run."),
  };
  static constexpr rec::RecordDesc desc{"ProxyState", fields, "A footage file's proxy.",
                                        "qm_desktop::records::ProxyState"};
  // A reference to a static, so the caller may keep it and must not free it; every call returns
  // the same object.
  return desc;
}

}  // namespace qm_desktop::records
