// The apply / undo / redo round trip every edit command joins.
//
// A file adds its own rows with QM_ROUND_TRIP_ROWS(Prefix, rows_function): each row is one
// edit (a batch of change sources or command calls) on a starting project. The check applies
// it as one undo step, undoes it (the project must equal the start, field for field and in its
// written text), redoes it (equal to the result) and undoes once more.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_test::round_trip {

struct Row {
  const char* name;
  qm_core::model::project::Project (*start)();
  std::function<std::vector<qm_core::edit::EditCall>()> calls;
};

// An edit command as a row step; the step owns the call.
inline qm_core::edit::EditCall command(qm_core::commands::CommandCall call) {
  std::string label(call.label());
  return qm_core::edit::EditCall{
      std::move(label), [call = std::move(call)](const qm_core::model::project::Project& p) {
        return call.apply(p);
      }};
}

inline void expect_same_project(const qm_core::model::project::Project& got,
                                const qm_core::model::project::Project& want) {
  EXPECT_TRUE(got == want);
  EXPECT_EQ(qm_core::rec::to_text(got), qm_core::rec::to_text(want));
}

inline void check(const Row& row) {
  qm_core::edit::Document doc(row.start());
  const auto start = doc.project();
  const auto calls = row.calls();

  auto applied = doc.apply_batch(row.name, calls);
  ASSERT_TRUE(applied) << applied.error().message();
  const auto result = doc.project();
  EXPECT_FALSE(result == start) << "the edit changed nothing";
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_EQ(doc.undo_steps().back().label, row.name);

  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone) << (undone ? "nothing to undo" : undone.error().message());
  EXPECT_EQ(**undone, *applied);
  expect_same_project(doc.project(), start);

  auto redone = doc.redo();
  ASSERT_TRUE(redone && *redone) << (redone ? "nothing to redo" : redone.error().message());
  EXPECT_EQ(**redone, *applied);
  expect_same_project(doc.project(), result);

  ASSERT_TRUE(doc.undo());
  expect_same_project(doc.project(), start);
}

}  // namespace qm_test::round_trip

// One parameterised test over `rows_fn()` (a function returning const std::vector<Row>&),
// named Prefix/RoundTrip.UndoRestoresTheStartAndRedoTheResult/<row name>.
#define QM_ROUND_TRIP_ROWS(Prefix, rows_fn)                                          \
  class Prefix##RoundTrip : public ::testing::TestWithParam<std::size_t> {};         \
  TEST_P(Prefix##RoundTrip, UndoRestoresTheStartAndRedoTheResult) {                  \
    ::qm_test::round_trip::check(rows_fn()[GetParam()]);                             \
  }                                                                                  \
  INSTANTIATE_TEST_SUITE_P(                                                          \
      Prefix, Prefix##RoundTrip, ::testing::Range<std::size_t>(0, rows_fn().size()), \
      [](const auto& info) { return std::string(rows_fn()[info.param].name); })
