// Walks every registered model type through its descriptor: defaults survive each source,
// empty inputs give a reader's error, and each root schema agrees with the descriptor and
// accepts the type's own values.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/blend.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/registry.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"

namespace {

namespace rec = qm_core::rec;
namespace msg = qm_core::rec::msg;
using json = nlohmann::json;

// The three described kinds carry their name in their own descriptor, and reading the descriptor
// of another kind would be wrong, hence the choice by kind. The result is used in failure texts,
// test names, file names and the check of a schema's title.
std::string_view type_name(const rec::TypeOps& o) {
  switch (o.kind) {
    case rec::Kind::Record:
      return o.record().name;
    case rec::Kind::Enum:
      return o.enumeration().name;
    case rec::Kind::Variant:
      return o.variant().name;
    default:
      return o.name;
  }
}

// Owns one value of a type known only at run time: the type's own operations create it, at its
// default, and destroy it. Copying is forbidden because two owners of the same pointer would
// destroy it twice.
struct Value {
  const rec::TypeOps* ops;
  void* p;
  explicit Value(const rec::TypeOps* o) : ops(o), p(o->create()) {}
  ~Value() { ops->destroy(p); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
};

// Values are held as untyped pointers and can't be compared directly, so the tests compare what
// the writer makes of them. Equal compact text stands for equal values.
std::string text_of(const rec::TypeOps& o, const void* v, rec::Style style = rec::Style::compact) {
  std::string s;
  rec::write_text(o, v, style, s);
  return s;
}

// Parameterised by position in the registry, so test names stay the same from run to run.
class ModelTypes : public ::testing::TestWithParam<std::size_t> {
 protected:
  // The parameter is an index into the registry and must be below its size, which the range given
  // at the instantiation ensures.
  static const rec::TypeOps& type() { return *qm_core::model::model_types()[GetParam()]; }
};

TEST(ModelRegistry, ListsEachTypeOnceUnderItsOwnIdentity) {
  const auto types = qm_core::model::model_types();
  ASSERT_FALSE(types.empty());
  // Two separate rules are checked: the same descriptor must not be listed twice, and two
  // different descriptors must not claim one identity. The set of pointers covers the first, the
  // set of names the second.
  std::set<const rec::TypeOps*> seen;
  std::set<std::string> identities;
  for (const rec::TypeOps* o : types) {
    // A null entry has to end the test at once, since the lines below dereference it.
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(seen.insert(o).second) << type_name(*o) << " listed twice";
    // The choice of identity below treats whatever is neither a record nor an enumeration as a
    // variant, so other kinds must be ruled out first.
    ASSERT_TRUE(o->kind == rec::Kind::Record || o->kind == rec::Kind::Enum ||
                o->kind == rec::Kind::Variant)
        << type_name(*o);
    // Two types that share an identity would share one schema definition.
    std::string_view id = o->kind == rec::Kind::Record ? o->record().identity
                          : o->kind == rec::Kind::Enum ? o->enumeration().identity
                                                       : o->variant().identity;
    // A type without an identity of its own goes by its name, so its name may not clash with
    // another type's identity either.
    if (id.empty()) id = type_name(*o);
    EXPECT_TRUE(identities.insert(std::string(id)).second) << id << " used twice";
  }
  // The types every other module builds on must be there.
  for (const rec::TypeOps* o :
       {rec::ops<qm_core::model::clip::Transform>(), rec::ops<qm_core::model::clip::BlendMode>(),
        rec::ops<qm_core::model::animation::Keyframe>(),
        rec::ops<qm_core::model::animation::Easing>(),
        rec::ops<qm_core::model::animation::Expression>()})
    EXPECT_TRUE(seen.contains(o)) << type_name(*o);
}

// The default value written by each writer reads back from every source as the same value.
TEST_P(ModelTypes, DefaultRoundTripsThroughEverySource) {
  const rec::TypeOps& o = type();
  Value def(&o);
  // The compact text is the yardstick for the whole test: what is read back from pretty text,
  // buffered content or a tree is written compactly again and compared with it.
  const std::string compact = text_of(o, def.p);
  const std::string pretty = text_of(o, def.p, rec::Style::pretty);

  for (const std::string& text : {compact, pretty}) {
    SCOPED_TRACE(text);
    // Each read fills a new value, so nothing left over from an earlier source can make a later
    // one pass.
    Value back(&o);
    rec::ReadError err;
    ASSERT_TRUE(rec::read_text(o, text, back.p, err)) << err.message;
    EXPECT_EQ(text_of(o, back.p), compact);

    auto content = rec::parse_content(text);
    ASSERT_TRUE(content) << content.error().message;
    Value from_content(&o);
    ASSERT_TRUE(rec::read_content(o, *content, from_content.p, err)) << err.message;
    EXPECT_EQ(text_of(o, from_content.p), compact);
  }

  json tree;
  rec::write_tree(o, def.p, tree);
  {
    // The reader gets a copy so that the original tree stays whole for the comparison and the
    // failure text below.
    json copy = tree;
    Value back(&o);
    rec::ReadError err;
    ASSERT_TRUE(rec::read_tree(o, copy, back.p, err)) << err.message << " from " << tree.dump();
    json again;
    rec::write_tree(o, back.p, again);
    EXPECT_TRUE(rec::json_equal(again, tree)) << again.dump() << " != " << tree.dump();
  }
  {
    // This road goes from the written tree to buffered content without passing through text,
    // unlike the content parsed from text above.
    rec::Content content = rec::tree_to_content(tree);
    Value back(&o);
    rec::ReadError err;
    ASSERT_TRUE(rec::read_content(o, content, back.p, err)) << err.message;
    EXPECT_EQ(text_of(o, back.p), compact);
  }
  // The text and the tree say the same thing.
  auto parsed = rec::parse_json(compact);
  ASSERT_TRUE(parsed) << parsed.error().message;
  Value from_text_tree(&o);
  rec::ReadError err;
  ASSERT_TRUE(rec::read_tree(o, *parsed, from_text_tree.p, err)) << err.message;
  EXPECT_EQ(text_of(o, from_text_tree.p), compact);
}

// What `[]` and `{}` give a type, worked out from its descriptor alone.
struct EmptyOutcome {
  // False unless set, so fails_with needs to fill in just the messages.
  bool reads = false;
  std::string text;   // from JSON text, with its position
  std::string other;  // from a tree or buffered content
};

EmptyOutcome fails_with(std::string message, std::size_t column, std::string other = {}) {
  EmptyOutcome e;
  e.text = message + " at line 1 column " + std::to_string(column);
  // The message may be moved from here because the text form above has already been built from a
  // copy of it.
  e.other = other.empty() ? std::move(message) : std::move(other);
  return e;
}

// Looks at the record's own fields only; a flattened part inside a flattened record is not
// searched for.
bool has_flatten(const rec::RecordDesc& r) {
  for (const auto& f : r.fields)
    if (f.flatten) return true;
  return false;
}

// Foretells how the record reads from {}. Its own required fields come first, in descriptor order,
// and the first one names the error; column 2 is the closing brace. A record flagged as defaulting
// as a whole skips that step, but its flattened parts are still looked at.
EmptyOutcome object_outcome(const rec::RecordDesc& r) {
  if (!(r.flags & rec::record_whole_default))
    for (const auto& f : r.fields)
      if (!f.flatten && f.presence == rec::Presence::required)
        return fails_with(msg::missing_field(f.key), 2);
  // Flattened parts read after the record's own keys: a tagged part still wants its tag.
  for (const auto& f : r.fields) {
    if (!f.flatten) continue;
    // A box only wraps another type, so it is unwrapped until the type that decides the outcome is
    // reached.
    const rec::TypeOps* t = f.ops;
    while (t->kind == rec::Kind::Box) t = t->inner;
    if (t->kind == rec::Kind::Variant && t->variant().tagging == rec::Tagging::internal)
      return fails_with(msg::missing_field(t->variant().tag), 2);
    if (t->kind == rec::Kind::Record) {
      // The keys of a flattened record sit in the same object, so its failure is also the failure
      // of the outer record. If it reads, the next flattened part is tried.
      EmptyOutcome inner = object_outcome(t->record());
      if (!inner.reads) return inner;
    }
  }
  return {true, {}, {}};
}

// Foretells how the record reads from []. A record that takes no arrays, or that has flattened
// parts and so no fixed positions, fails on the type itself, reported at column 0.
EmptyOutcome array_outcome(const rec::RecordDesc& r) {
  if ((r.flags & rec::record_no_array) || has_flatten(r))
    return fails_with(msg::invalid_type(msg::found_seq, msg::expect_record(r)), 0);
  if (r.flags & rec::record_whole_default) return {true, {}, {}};
  std::size_t pos = 0;
  // Walks the positions an array would fill; skipped and flattened fields take none. An optional
  // field can't be left off here, although {} may omit it. If a defaulted field comes first and a
  // required one second, the first is passed over, pos becomes 1, and the error reports a length
  // of 1.
  for (const auto& f : r.fields) {
    if (f.flatten || f.presence == rec::Presence::skipped) continue;
    if (f.presence == rec::Presence::required || f.presence == rec::Presence::optional)
      return fails_with(msg::invalid_length(pos, msg::expect_record_len(r)), 2);
    ++pos;
  }
  return {true, {}, {}};
}

// Enumerations: a name or a one-key object is wanted; tagged variants want their tag.
EmptyOutcome named_outcome(const rec::TypeOps& o, bool object) {
  // An internal tag is reported as a missing field for {} and [] alike. An adjacent variant does
  // so for {} only, and calls [] an array of the wrong length. Plain enumerations and externally
  // tagged variants go on to the lines below.
  if (o.kind == rec::Kind::Variant) {
    const rec::VariantDesc& v = o.variant();
    if (v.tagging == rec::Tagging::internal) return fails_with(msg::missing_field(v.tag), 2);
    if (v.tagging == rec::Tagging::adjacent) {
      if (object) return fails_with(msg::missing_field(v.tag), 2);
      return fails_with(msg::invalid_length(0, msg::expect_adjacent(v.name)), 2);
    }
  }
  // Text and the other sources part ways here: the text reader stops at the character where a
  // value should begin, column 2 for {} and column 1 for [], while a tree or buffered content is
  // already parsed and is refused for its shape.
  if (object)
    return fails_with("expected value", 2,
                      msg::invalid_value(msg::found_map, msg::expect_single_key));
  return fails_with("expected value", 1,
                    msg::invalid_type(msg::found_seq, msg::expect_string_or_map));
}

TEST_P(ModelTypes, EmptyObjectAndArrayGiveTheFirstReaderError) {
  const rec::TypeOps& o = type();
  if (o.kind == rec::Kind::Variant && o.variant().tagging == rec::Tagging::untagged)
    GTEST_SKIP() << "an untagged value may take any form";
  // If a field sets its own default, a value read from empty input may differ from a freshly
  // created one, so the comparison with the default text is left out for such records.
  bool plain_default = true;
  if (o.kind == rec::Kind::Record)
    for (const auto& f : o.record().fields)
      if (f.set_default) plain_default = false;
  Value def(&o);
  const std::string default_text = text_of(o, def.p);

  for (std::string_view input : {"{}", "[]"}) {
    const bool object = input == "{}";
    // Records have separate rules for the two inputs; the other kinds share one function that is
    // told which input it gets.
    const EmptyOutcome want = o.kind != rec::Kind::Record ? named_outcome(o, object)
                              : object                    ? object_outcome(o.record())
                                                          : array_outcome(o.record());
    SCOPED_TRACE(std::string(input));
    auto tree = rec::parse_json(input);
    ASSERT_TRUE(tree);
    auto content = rec::parse_content(input);
    ASSERT_TRUE(content);
    for (const char* source : {"text", "tree", "content"}) {
      SCOPED_TRACE(source);
      Value v(&o);
      rec::ReadError err;
      const std::string_view s = source;
      // The three readers run on the same input and must agree on whether it reads; only the
      // wording of a failure may differ.
      const bool ok = s == "text"   ? rec::read_text(o, input, v.p, err)
                      : s == "tree" ? rec::read_tree(o, *tree, v.p, err)
                                    : rec::read_content(o, *content, v.p, err);
      ASSERT_EQ(ok, want.reads) << err.message;
      if (ok && plain_default) {
        EXPECT_EQ(text_of(o, v.p), default_text);
      }
      // Only the text reader knows a position, so its message is compared with the form that
      // includes the line and column.
      if (!ok) {
        EXPECT_EQ(err.message, s == "text" ? want.text : want.other);
      }
    }
  }
}

// Keys that a record's object holds: its own and those of flattened records.
void collect_keys(const rec::RecordDesc& r, std::vector<std::string>& keys,
                  std::vector<std::string>& required, bool& open_ended) {
  // The flag counts for this record's own fields. A flattened record looks at its own flag in the
  // recursive call, so its required keys are still gathered when the outer record has none.
  const bool whole_default = r.flags & rec::record_whole_default;
  for (const auto& f : r.fields) {
    if (f.presence == rec::Presence::skipped) continue;
    if (f.flatten) {
      // A flattened record adds its keys to the same two lists at the place where it stands, so
      // they mix with the outer record's keys in field order.
      if (f.ops->kind == rec::Kind::Record)
        collect_keys(f.ops->record(), keys, required, open_ended);
      else
        open_ended = true;  // a flattened enumeration brings its own "oneOf"
      continue;
    }
    keys.emplace_back(f.key);
    if (!whole_default && f.presence == rec::Presence::required) required.emplace_back(f.key);
  }
}

// Anything but an array gives an empty list, and an element that is not a string is kept as its
// JSON text. A malformed schema then shows up as a failed comparison, not as an exception.
std::vector<std::string> strings(const json& array) {
  std::vector<std::string> out;
  if (array.is_array())
    for (const auto& e : array) out.push_back(e.is_string() ? e.get<std::string>() : e.dump());
  return out;
}

TEST_P(ModelTypes, RootSchemaAgreesWithTheDescriptor) {
  const rec::TypeOps& o = type();
  json s;
  rec::root_schema(o, s, {});
  // The lookups below throw on anything but an object, so the test has to stop here otherwise.
  // They use an empty default, so an absent key fails its comparison in the ordinary way.
  ASSERT_TRUE(s.is_object()) << s.dump();
  EXPECT_EQ(s.value("$schema", ""), "https://json-schema.org/draft/2020-12/schema");
  EXPECT_EQ(s.value("title", ""), type_name(o));

  switch (o.kind) {
    case rec::Kind::Record: {
      const rec::RecordDesc& r = o.record();
      std::vector<std::string> keys, required;
      bool open_ended = false;
      collect_keys(r, keys, required, open_ended);
      EXPECT_EQ(s.value("type", ""), "object");
      std::set<std::string> props;
      if (s.contains("properties"))
        for (const auto& [k, v] : s["properties"].items()) props.insert(k);
      // Compared as sets: the schema must offer exactly the keys the descriptor gives, no more and
      // no fewer, while their order is left open.
      EXPECT_EQ(props, std::set<std::string>(keys.begin(), keys.end()));
      // With flattened parts the order of the required keys is not fixed, so sets are compared.
      // Without them the list must follow field order, and a record that requires nothing must
      // have no "required" key at all, not an empty list.
      if (has_flatten(r)) {
        const auto got = strings(s.value("required", json::array()));
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
                  std::set<std::string>(required.begin(), required.end()));
      } else if (required.empty()) {
        EXPECT_FALSE(s.contains("required")) << s["required"].dump();
      } else {
        EXPECT_EQ(strings(s["required"]), required);
      }
      // One descriptor row carries the schema's texts too.
      if (!r.description.empty()) {
        EXPECT_EQ(s.value("description", ""), r.description);
      }
      for (const auto& f : r.fields) {
        if (f.flatten || f.presence == rec::Presence::skipped || f.description.empty()) continue;
        // Indexing a JSON object with an absent key would insert a null and the lookup after it
        // would throw, so the key is made sure of first.
        ASSERT_TRUE(s["properties"].contains(std::string(f.key))) << f.key;
        EXPECT_EQ(s["properties"][std::string(f.key)].value("description", ""), f.description)
            << f.key;
      }
      break;
    }
    case rec::Kind::Enum: {
      const rec::EnumDesc& e = o.enumeration();
      // A value's name may stand in a plain "enum" list, as the "const" of a "oneOf" entry, or in
      // an "enum" inside such an entry. All three places are gathered before comparing.
      std::vector<std::string> names;
      if (s.contains("enum")) names = strings(s["enum"]);
      if (s.contains("oneOf"))
        for (const auto& entry : s["oneOf"]) {
          if (entry.contains("const")) names.push_back(entry["const"].get<std::string>());
          if (entry.contains("enum"))
            for (const auto& n : strings(entry["enum"])) names.push_back(n);
        }
      std::vector<std::string> want;
      for (const auto& v : e.values) want.emplace_back(v.name);
      // Values with texts come after those without; every one of ours has a text.
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
                std::set<std::string>(want.begin(), want.end()));
      // Order and texts are checked only when each value has a "oneOf" entry to itself, because
      // only then does entry i belong to value i of the descriptor.
      if (s.contains("oneOf") && !s.contains("enum") && s["oneOf"].size() == want.size()) {
        EXPECT_EQ(names, want);
        for (std::size_t i = 0; i < e.values.size(); ++i) {
          if (!e.values[i].description.empty()) {
            EXPECT_EQ(s["oneOf"][i].value("description", ""), e.values[i].description);
          }
        }
      }
      if (!e.description.empty()) {
        EXPECT_EQ(s.value("description", ""), e.description);
      }
      break;
    }
    case rec::Kind::Variant: {
      const rec::VariantDesc& v = o.variant();
      // Untagged alternatives may overlap, so a value may match several of them, which "oneOf"
      // would refuse and "anyOf" allows.
      const char* list = v.tagging == rec::Tagging::untagged ? "anyOf" : "oneOf";
      ASSERT_TRUE(s.contains(list)) << s.dump();
      // Alternatives kept out of schemas are read and written but not offered.
      std::vector<const rec::AltDesc*> offered;
      for (const rec::AltDesc& a : v.alts)
        if (!a.schema_hidden) offered.push_back(&a);
      // The loop below indexes the schema's list by the offered alternatives, so the sizes must
      // agree before it starts.
      ASSERT_EQ(s[list].size(), offered.size());
      for (std::size_t i = 0; i < offered.size(); ++i) {
        const json& entry = s[list][i];
        const rec::AltDesc& alt = *offered[i];
        if (!alt.description.empty()) {
          EXPECT_EQ(entry.value("description", ""), alt.description) << alt.name;
        }
        // With an internal tag, each entry is an object whose tag property is fixed to the
        // alternative's name, and the tag comes first among its required keys.
        if (v.tagging == rec::Tagging::internal) {
          const std::string tag(v.tag);
          ASSERT_TRUE(entry.contains("properties") && entry["properties"].contains(tag))
              << entry.dump();
          EXPECT_EQ(entry["properties"][tag].value("const", ""), alt.name);
          const auto req = strings(entry.value("required", json::array()));
          ASSERT_FALSE(req.empty());
          EXPECT_EQ(req.front(), tag);
        } else if (v.tagging == rec::Tagging::external) {
          // With external tagging, a unit alternative is just its name as a string. The others are
          // objects whose single required key is the name.
          if (alt.kind == rec::AltKind::unit) {
            EXPECT_EQ(entry.value("const", ""), alt.name);
          } else {
            EXPECT_EQ(strings(entry.value("required", json::array())),
                      std::vector<std::string>{std::string(alt.name)});
          }
        }
      }
      if (!v.description.empty()) {
        EXPECT_EQ(s.value("description", ""), v.description);
      }
      break;
    }
    default:
      FAIL() << "not a described type";
  }
}

INSTANTIATE_TEST_SUITE_P(Model, ModelTypes,
                         ::testing::Range<std::size_t>(0, qm_core::model::model_types().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // Test names may hold only letters, digits and underscores, so other
                           // characters are replaced. The index in front keeps names distinct even
                           // if two types come out the same after that.
                           std::string n = std::to_string(info.param) + "_";
                           for (char c : type_name(*qm_core::model::model_types()[info.param]))
                             n += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                           return n;
                         });

// ---- schema/instance pairs for tools/validate_rec_schemas.py ----
//
// Each type gets NN_Name.schema.json, its own values as NN_Name.valid.K.json and values its
// schema must refuse as NN_Name.invalid.K.json. The folder is $QM_REC_SCHEMA_DIR (the
// validating script sets it); without it the files go to a scratch folder and only their
// shape is checked here.

std::string fixture(const std::string& name) {
  // Reads the bytes unchanged. A file that can't be opened gives an empty string, which then fails
  // as JSON where the fixture is parsed.
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One schema with its instances. The name is the stem of the file names, so it has to be unique
// among the pairs or one would overwrite another's files.
struct Pair {
  std::string name;
  json schema;
  std::vector<std::string> valid;
  std::vector<std::string> invalid;
};

Pair pair_for(const rec::TypeOps& o, std::string name) {
  Pair p{std::move(name), {}, {}, {}};
  rec::root_schema(o, p.schema, {});
  Value def(&o);
  // The default value goes in twice, once from the text writer and once from the tree writer, so
  // the schema is held to the output of both.
  p.valid.push_back(text_of(o, def.p));
  json tree;
  rec::write_tree(o, def.p, tree);
  p.valid.push_back(rec::dump_json(tree));
  p.invalid.push_back("null");
  if (o.kind == rec::Kind::Record) {
    // The schema describes a record as an object, so it must refuse [] even for records that the
    // readers accept in array form. {} is different: it is added only when object_outcome says
    // that the record can't be read from it.
    p.invalid.push_back("[]");
    if (!object_outcome(o.record()).reads) p.invalid.push_back("{}");
  } else if (!(o.kind == rec::Kind::Variant && o.variant().tagging == rec::Tagging::untagged)) {
    // An untagged value may well be any text; every other named type wants a known name.
    p.invalid.push_back("\"~\"");
  }
  return p;
}

// A fixture list read through the engine, so the instance is the writer's own output.
template <class T>
Pair fixture_pair(const std::string& name) {
  Pair p{"fixture_" + name, rec::root_schema<T>(), {}, {}};
  auto v = rec::from_text<T>(fixture(name + ".json"));
  // A fatal assertion can't be used in a function that returns a value, hence the check below: a
  // fixture that doesn't read is reported and leaves a pair with a schema but no instances.
  EXPECT_TRUE(v) << name << ": " << v.error().message;
  if (v) {
    p.valid.push_back(rec::to_text(*v, rec::Style::pretty));
    p.valid.push_back(rec::dump_json(rec::to_tree(*v)));
  }
  return p;
}

std::vector<Pair> all_pairs() {
  namespace anim = qm_core::model::animation;
  namespace clip = qm_core::model::clip;
  std::vector<Pair> pairs;
  const auto types = qm_core::model::model_types();
  for (std::size_t i = 0; i < types.size(); ++i) {
    // Pads the index to two digits, so type 7 gets the prefix "07_" and the files sort in registry
    // order.
    std::string n = (i < 10 ? "0" : "") + std::to_string(i) + "_";
    for (char c : type_name(*types[i])) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    pairs.push_back(pair_for(*types[i], n));
  }
  pairs.push_back(fixture_pair<clip::Transform>("transform"));
  pairs.push_back(fixture_pair<clip::Crop>("crop"));
  pairs.push_back(fixture_pair<std::vector<anim::Keyframe>>("keyframes"));
  pairs.push_back(fixture_pair<std::vector<anim::Easing>>("easings"));
  pairs.push_back(fixture_pair<std::vector<clip::BlendMode>>("blend_modes"));
  pairs.push_back(fixture_pair<std::vector<anim::Expression>>("expressions"));

  // Values the schemas must refuse although each is close to a good one.
  auto add_invalid = [&](const rec::TypeOps& o, const std::string& name,
                         std::vector<std::string> bad) {
    // The pair keeps its schema and its valid default, but the general refusals are replaced by
    // the near misses given here. The prefix keeps its files apart from those of the same type
    // above.
    Pair p = pair_for(o, "refuses_" + name);
    p.invalid = std::move(bad);
    pairs.push_back(std::move(p));
  };
  // In turn: no value, a property name in the wrong case, a time that is not a whole number, and
  // an easing name in the wrong case.
  add_invalid(*rec::ops<anim::Keyframe>(), "keyframe",
              {R"({"property":"x","time":0})", R"({"property":"X","time":0,"value":1})",
               R"({"property":"x","time":0.5,"value":1})",
               R"({"property":"x","time":0,"value":1,"easing":"Linear"})"});
  // The third case leaves out y2, and the last has two keys where an easing takes one.
  add_invalid(*rec::ops<anim::Easing>(), "easing",
              {R"("spring_bounce")", R"({"spring_bounce":{}})",
               R"({"cubic_bezier":{"x1":0,"y1":0,"x2":1}})",
               R"({"linear":null,"cubic_bezier":{"x1":0,"y1":0,"x2":1,"y2":1}})"});
  add_invalid(
      *rec::ops<anim::Expression>(), "expression",
      {R"({"kind":"spin"})", R"({"kind":"wiggle","amount":1})", R"({"property":"x","amount":1})",
       R"({"kind":"wiggle","property":"x","amount":1,"seed":-1})"});
  add_invalid(*rec::ops<clip::BlendMode>(), "blend_mode", {R"("Normal")", "3"});
  add_invalid(*rec::ops<clip::Echo>(), "echo", {R"({"count":256})", R"({"count":1.5})"});
  // The first value is one more than 16 bits can hold; the second leaves out "on".
  add_invalid(*rec::ops<clip::ClipMotionBlur>(), "motion_blur",
              {R"({"on":true,"shutter_deg":65536})", R"({"shutter_deg":90})"});
  add_invalid(*rec::ops<clip::Stabilize>(), "stabilize",
              {R"({"strength":1,"target":{"region":[0,0,1],"at":0}})"});
  return pairs;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text << '\n';
  // A failure here returns from this function only; the calling test is marked as failed but goes
  // on to the next file.
  ASSERT_TRUE(out.good()) << path;
}

TEST(RecSchemaDump, WritesSchemasWithTheirInstances) {
  namespace fs = std::filesystem;
  const char* env = std::getenv("QM_REC_SCHEMA_DIR");
  // An empty variable counts as unset; otherwise the files would land in the current folder. The
  // process id in the scratch name keeps runs at the same time apart.
  const bool scratch = env == nullptr || *env == '\0';
  const fs::path dir =
      scratch ? fs::temp_directory_path() / ("qm_rec_schemas_" + std::to_string(::getpid()))
              : fs::path(env);
  fs::create_directories(dir);
  for (const Pair& p : all_pairs()) {
    ASSERT_TRUE(p.schema.is_object()) << p.name;
    write_file(dir / (p.name + ".schema.json"), rec::dump_json(p.schema, rec::Style::pretty));
    for (std::size_t k = 0; k < p.valid.size(); ++k) {
      // Valid instances must at least parse as JSON before they are written. Whether a schema
      // really accepts or refuses its instances is not decided here but by the script that reads
      // the files.
      ASSERT_TRUE(rec::parse_json(p.valid[k])) << p.name << ": " << p.valid[k];
      write_file(dir / (p.name + ".valid." + std::to_string(k) + ".json"), p.valid[k]);
    }
    for (std::size_t k = 0; k < p.invalid.size(); ++k)
      write_file(dir / (p.name + ".invalid." + std::to_string(k) + ".json"), p.invalid[k]);
  }
  // Only the scratch folder is cleared away. A folder named by the environment must stay, since
  // the validating script reads it afterwards.
  if (scratch) fs::remove_all(dir);
}

}  // namespace
