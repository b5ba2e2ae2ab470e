#include "qm/engine/flow/fingerprint.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "audio/audio_test_media.hpp"

namespace qm_engine::flow {
namespace {
namespace fs = std::filesystem;
namespace media = qm_engine::audio::test_media;

// Python's own SipHash-1-3 (its bytes hash, with hash randomisation off the key is zero) is the
// reference: it hashes the bytes of `file` in the layout given by the script.
std::uint64_t python_fingerprint(const fs::path& file, const fs::path& dir) {
  const auto out = dir / "py.txt";
  setenv("PYTHONHASHSEED", "0", 1);
  const std::string script =
      "import sys,struct\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "L=len(d); h=d[:65536]\n"
      "b=struct.pack('<QQ',L,len(h))+h\n"
      "if L>131072:\n t=d[L-65536:]; b+=struct.pack('<Q',len(t))+t\n"
      "print(hash(b)&0xffffffffffffffff)\n";
  EXPECT_EQ(media::run_program({"python3", "-c", script, file.string()}, out), 0);
  std::ifstream f(out);
  std::uint64_t v = 0;
  f >> v;
  return v;
}

TEST(FlowFingerprint, MatchesAnOutsideSipHashAndFollowsTheContent) {
  const auto dir = media::fresh_work_dir();
  struct Case {
    const char* name;
    std::size_t size;
  };
  for (const auto c :
       {Case{"empty", 0}, Case{"small", 1000}, Case{"exact", 131072}, Case{"large", 300001}}) {
    const auto path = dir / c.name;
    {
      std::ofstream f(path, std::ios::binary);
      for (std::size_t i = 0; i < c.size; ++i) f.put(static_cast<char>((i * 131 + i / 7) & 0xff));
    }
    const auto fp = file_fingerprint(path);
    ASSERT_TRUE(fp) << c.name;
    EXPECT_EQ(*fp, python_fingerprint(path, dir)) << c.name;
  }
  // A byte changed in the tail of a large file changes the fingerprint; in its unread middle not.
  const auto large = dir / "large";
  const auto before = *file_fingerprint(large);
  {
    std::fstream f(large, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(150000);
    f.put('x');
  }
  EXPECT_EQ(*file_fingerprint(large), before);
  {
    std::fstream f(large, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(300000);
    f.put('x');
  }
  EXPECT_NE(*file_fingerprint(large), before);
  EXPECT_FALSE(file_fingerprint(dir / "missing"));
  EXPECT_FALSE(file_fingerprint(dir));
}

TEST(FlowFingerprint, StemIsTheIdAndSixteenHexDigits) {
  const auto id = qm_core::MediaId::parse("6f1d0c2a-3b4e-4f50-8a6b-7c8d9e0f1a2b");
  ASSERT_TRUE(id);
  EXPECT_EQ(cache_stem(*id, 0xabc), "6f1d0c2a-3b4e-4f50-8a6b-7c8d9e0f1a2b.0000000000000abc");
}

}  // namespace
}  // namespace qm_engine::flow
