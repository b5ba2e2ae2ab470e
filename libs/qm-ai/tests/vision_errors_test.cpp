/*
 * Pins the texts that error_text gives for VisionError and TextReadError, with Message passing its
 * own text through unchanged in both.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qm/ai/vision/vision_error.hpp"

namespace {

using namespace qm_ai::vision;

TEST(VisionErrors, TextsOfEveryVariant) {
  const auto missing = std::make_error_code(std::errc::no_such_file_or_directory);
  EXPECT_EQ(error_text(VisionError{Unavailable{}}),
            "background removal isn't available on this computer");
  EXPECT_EQ(error_text(VisionError{Message{""}}), "");
  EXPECT_EQ(error_text(VisionError{Message{"a frame of the wrong size"}}),
            "a frame of the wrong size");
  // The prefix is followed by the system's own text for the code. The errc value equals ENOENT, so
  // strerror gives the same words.
  EXPECT_EQ(error_text(VisionError{Io{missing}}),
            std::string("couldn't run background removal: ") + std::strerror(ENOENT));
  EXPECT_EQ(error_text(TextReadError{ReadUnavailable{}}),
            "text reading isn't available on this computer");
  EXPECT_EQ(error_text(TextReadError{Stopped{}}), "stopped");
  EXPECT_EQ(error_text(TextReadError{Message{"couldn't read the video"}}),
            "couldn't read the video");
}

}  // namespace
