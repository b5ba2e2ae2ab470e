// A checked save of a document trusts the file's stamp (device, inode, size, modification and
// change times) to know that "project.json" still holds what was last read or written, and
// reads the file only when the stamp moved. Every outside change must still be seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "package_test_support.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/fingerprint.hpp"
#include "qm/library/package/package.hpp"

namespace {

namespace fs = std::filesystem;
namespace pkg = qm_library::package;
namespace rec = qm_core::rec;
using qm_package_test::read_bytes;
using qm_package_test::sample_project;
using qm_package_test::ScratchDir;
using qm_package_test::write_bytes;

struct stat stat_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

// Puts the modification time `st` had back on `p`, as a copier keeping times would.
void set_modified(const fs::path& p, const struct stat& st) {
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Overwrites the file's bytes in place, keeping its inode.
void write_in_place(const fs::path& p, const std::string& bytes) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

void expect_stamp_of(const pkg::FileStamp& stamp, const fs::path& p) {
  const struct stat st = stat_of(p);
  EXPECT_EQ(stamp.device, static_cast<std::uint64_t>(st.st_dev));
  EXPECT_EQ(stamp.inode, static_cast<std::uint64_t>(st.st_ino));
  EXPECT_EQ(stamp.size, static_cast<std::uint64_t>(st.st_size));
  EXPECT_EQ(stamp.modified_ns, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
  EXPECT_EQ(stamp.changed_ns, st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec);
}

TEST(PackageStamp, OpenAndEachSaveMarkTheFileNowInPlace) {
  ScratchDir dir;
  const fs::path json = dir / "project.json";
  ASSERT_TRUE(pkg::save_project_package(dir.path(), sample_project()).has_value());
  auto opened = pkg::open_project_package(dir.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  ASSERT_TRUE(opened->stamp.has_value());
  expect_stamp_of(*opened->stamp, json);

  pkg::PackageMark mark{opened->fingerprint, opened->stamp};
  for (int round = 0; round < 3; ++round) {
    qm_core::edit::Document doc(sample_project("Round " + std::to_string(round)));
    auto saved = pkg::save_document_package_checked(dir.path(), doc, mark);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    ASSERT_TRUE(saved->stamp.has_value());
    expect_stamp_of(*saved->stamp, json);
    // The mark keeps what was written, byte for byte.
    ASSERT_TRUE(saved->written);
    EXPECT_EQ(saved->written->text(), read_bytes(json));
    EXPECT_TRUE(saved->written->same_as(read_bytes(json)));
    EXPECT_NE(saved->stamp, mark.stamp);  // a new file each time
    mark = *saved;
  }
  EXPECT_EQ(pkg::open_project_package_simple(dir.path())->metadata.title, "Round 2");
}

// Each outside change made after the last save, and whether the next checked save must refuse.
TEST(PackageStamp, OutsideChangesAreSeenAndSameBytesDontBlock) {
  const std::string theirs = rec::to_text(sample_project("Theirs"), rec::Style::pretty);
  struct Case {
    const char* name;
    std::function<void(const fs::path& json, const std::string& ours)> change;
    bool refused;
  };
  const Case cases[] = {
      {"replaced by another file",
       [&](const fs::path& json, const std::string&) {
         write_bytes(json.parent_path() / "x.tmp", theirs);
         fs::rename(json.parent_path() / "x.tmp", json);
       },
       true},
      {"rewritten in place, new length",
       [&](const fs::path& json, const std::string&) { write_in_place(json, theirs); }, true},
      // Same length, the old modification time put back: only the change time shows it.
      {"rewritten in place, same length and time",
       [&](const fs::path& json, const std::string& ours) {
         const struct stat before = stat_of(json);
         // Past one tick of a file system clock that stamps times coarsely.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         std::string same_length = ours;
         same_length[same_length.find("Mine")] = 'W';
         write_in_place(json, same_length);
         set_modified(json, before);
       },
       true},
      {"touched", [&](const fs::path& json, const std::string&) { set_modified(json, {}); }, false},
      {"copied over with the same bytes",
       [&](const fs::path& json, const std::string& ours) {
         write_bytes(json.parent_path() / "x.tmp", ours);
         fs::rename(json.parent_path() / "x.tmp", json);
       },
       false},
      {"removed", [&](const fs::path& json, const std::string&) { fs::remove(json); }, false},
  };
  // Each case again with the stamp forgotten, so the bytes are compared with what was written.
  for (const bool stamped : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (stamped ? "" : ", no stamp"));
      ScratchDir dir;
      const fs::path json = dir / "project.json";
      ASSERT_TRUE(pkg::save_project_package(dir.path(), sample_project()).has_value());
      auto opened = pkg::open_project_package(dir.path());
      ASSERT_TRUE(opened.has_value());
      qm_core::edit::Document doc(sample_project("Mine"));
      auto saved = pkg::save_document_package_checked(
          dir.path(), doc, pkg::PackageMark{opened->fingerprint, opened->stamp});
      ASSERT_TRUE(saved.has_value()) << saved.error().message();
      const std::string ours = read_bytes(json);

      c.change(json, ours);
      const std::string after_change = fs::exists(json) ? read_bytes(json) : "";
      qm_core::edit::Document again(sample_project("Mine again"));
      pkg::PackageMark mark = *saved;
      if (!stamped) mark.stamp.reset();
      auto next = pkg::save_document_package_checked(dir.path(), again, mark);
      if (c.refused) {
        ASSERT_FALSE(next.has_value());
        EXPECT_EQ(next.error(), pkg::PackageError(pkg::error::Changed{dir.path()}));
        EXPECT_EQ(read_bytes(json), after_change);
      } else {
        ASSERT_TRUE(next.has_value()) << next.error().message();
        EXPECT_EQ(pkg::open_project_package_simple(dir.path())->metadata.title, "Mine again");
      }
    }
  }
}

// A mark without a stamp (a file that moved while it was read) falls back to the bytes.
TEST(PackageStamp, AMarkWithoutStampComparesTheBytes) {
  ScratchDir dir;
  auto first = pkg::save_project_package(dir.path(), sample_project());
  ASSERT_TRUE(first.has_value());
  qm_core::edit::Document doc(sample_project("Mine"));
  EXPECT_TRUE(pkg::save_document_package_checked(dir.path(), doc, pkg::PackageMark{*first, {}})
                  .has_value());
  auto refused = pkg::save_document_package_checked(dir.path(), doc, pkg::PackageMark{*first, {}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), pkg::PackageError(pkg::error::Changed{dir.path()}));
}

}  // namespace
