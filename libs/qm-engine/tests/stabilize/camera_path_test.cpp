// The camera path of the stabiliser's cache files, read by the record reader in both forms.
#include "qm/engine/stabilize/camera_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace stab = qm_engine::stabilize;
using V = std::vector<float>;

// Reduces a result to one text, so a path that is wrongly accepted shows up as "ok" in a failed
// comparison.
std::string outcome(std::string_view text) {
  const auto path = stab::read_camera_path(text);
  return path ? "ok" : path.error().message;
}

TEST(CameraPathReader, ObjectsAndArraysReadTheirListsAsTheyStand) {
  struct Case {
    const char* text;
    stab::CameraPath path;
  };
  // Lists may differ in length here, because the reader does not compare them. The fourth and
  // fifth lists may be missing and then stay empty. Unknown keys are skipped, and keys are
  // case-sensitive, so "T" is not "t". In the array form the position decides which list is meant.
  const Case cases[] = {
      {R"({"t": [0, 0.033], "x": [0, 1.5], "y": [0, -0.5]})",
       {{0, 0.033f}, {0, 1.5f}, {0, -0.5f}, {}, {}}},
      {R"({"y": [2], "s": [4], "x": [1], "t": [0], "a": [3]})", {{0}, {1}, {2}, {3}, {4}}},
      {R"({"t": [], "x": [], "y": []})", {}},
      {R"({"t": [0, 1, 2], "x": [5], "y": [], "a": [1, 2]})", {{0, 1, 2}, {5}, {}, {1, 2}, {}}},
      {R"({"t": [0], "x": [0], "y": [0], "T": "skipped", "note": {"any": 1}})",
       {{0}, {0}, {0}, {}, {}}},
      {R"([[0, 1], [2, 3], [4, 5]])", {{0, 1}, {2, 3}, {4, 5}, {}, {}}},
      {R"([[0], [1], [2], [3]])", {{0}, {1}, {2}, {3}, {}}},
      {" [[0], [1], [2], [3], [4]] \n", {{0}, {1}, {2}, {3}, {4}}},
  };
  for (const Case& c : cases) {
    const auto read = stab::read_camera_path(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error().message;
    EXPECT_EQ(*read, c.path) << c.text;
  }
}

TEST(CameraPathReader, DamagedPathsAreRefusedWithTheReadersWords) {
  // The column is part of the contract. A missing field is reported at the closing brace, a
  // repeated key at the end of its second appearance, and a wrong scalar at its last character:
  // null in the eighth case ends at column 14.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"x": [], "y": []})", "missing field `t` at line 1 column 18"},
      {R"({"t": []})", "missing field `x` at line 1 column 9"},
      {R"({"T": [], "x": [], "y": []})", "missing field `t` at line 1 column 27"},
      {R"({"t": [], "t": [], "x": [], "y": []})", "duplicate field `t` at line 1 column 13"},
      {R"([[0], [1]])",
       "invalid length 2, expected struct CameraPath with 5 elements at line 1 column 10"},
      {R"([])", "invalid length 0, expected struct CameraPath with 5 elements at line 1 column 2"},
      {R"([[0], [1], [2], [3], [4], [5]])", "trailing characters at line 1 column 27"},
      {R"({"t": [0, null], "x": [0], "y": [0]})",
       "invalid type: null, expected f32 at line 1 column 14"},
      {R"({"t": ["0"], "x": [0], "y": [0]})",
       "invalid type: string \"0\", expected f32 at line 1 column 10"},
      {R"({"t": [[0]], "x": [0], "y": [0]})",
       "invalid type: sequence, expected f32 at line 1 column 7"},
      {R"({"t": [], "x": [], "y": []} x)", "trailing characters at line 1 column 29"},
      {R"("t")", "invalid type: string \"t\", expected struct CameraPath at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.error) << c.text;
}

TEST(CameraPathReader, TheStabiliserUsesOnlyPathsWithAPlaceForEverySample) {
  const auto usable = [](stab::CameraPath p) { return stab::usable_camera_path(std::move(p)); };
  // A fourth or fifth list that does not match the first in length, be it empty or {9}, is
  // replaced by zeros, one for each sample.
  EXPECT_EQ(usable({{0, 1}, {2, 3}, {4, 5}, {}, {9}}),
            (stab::CameraPath{{0, 1}, {2, 3}, {4, 5}, {0, 0}, {0, 0}}));
  EXPECT_EQ(usable({{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}),
            (stab::CameraPath{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}));
  // The second and third lists cannot be filled in: one value too few or too many makes the whole
  // path unusable.
  EXPECT_EQ(usable({{0, 1}, {2}, {4, 5}, {}, {}}), std::nullopt);
  EXPECT_EQ(usable({{0, 1}, {2, 3}, {4, 5, 6}, {}, {}}), std::nullopt);
  // An empty path has no sample without a place, so it is accepted.
  EXPECT_EQ(usable({}), stab::CameraPath{});
}

}  // namespace
