// Model files fetched with curl from a local web server: a file whose digest differs from the
// catalogue's is deleted, never used, whether just downloaded or already in the folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "local_web_server.hpp"
#include "qm/ai/vision/models.hpp"

namespace {

namespace fs = std::filesystem;
using qm_ai::test::Server;
using qm_ai::test::sha256_of;

TEST(ModelFiles, DigestsDecideWhatIsKept) {
  auto base = fs::temp_directory_path() / ("qm-ai-models-" + std::to_string(getpid()));
  fs::create_directories(base / "served");
  std::ofstream(base / "served" / "tiny.bin") << std::string(1000, 'm');
  const std::string good = sha256_of(base / "served" / "tiny.bin");  // sha256sum's answer
  ASSERT_EQ(good.size(), 64u);
  EXPECT_EQ(qm_ai::file_sha256(base / "served" / "tiny.bin"), good);
  Server server(base / "served");
  setenv("QM_MODELS", (base / "models").c_str(), 1);
  const std::string url = server.url("tiny.bin");
  const std::string wrong(64, '0');

  qm_ai::ModelFile bad{"tiny.bin", url, 1000, std::string_view(wrong)};
  auto refused = qm_ai::ensure_model_file(bad, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(qm_ai::vision::error_text(refused.error()),
            "couldn't download the model tiny.bin; check the connection and try again");
  EXPECT_FALSE(fs::exists(base / "models" / "tiny.bin"));
  EXPECT_FALSE(fs::exists(base / "models" / "tiny.bin.part"));

  std::vector<float> progress;
  qm_ai::ModelFile right{"tiny.bin", url, 1000, std::string_view(good)};
  auto fetched = qm_ai::ensure_model_file(right, [&](float f) { progress.push_back(f); });
  ASSERT_TRUE(fetched) << qm_ai::vision::error_text(fetched.error());
  EXPECT_EQ(*fetched, base / "models" / "tiny.bin");
  for (float f : progress) EXPECT_LE(f, 0.99f);

  // A file in the folder that was changed since is deleted and fetched afresh.
  std::ofstream(base / "models" / "tiny.bin") << "tampered";
  auto again = qm_ai::ensure_model_file(right, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(qm_ai::file_sha256(*again), good);

  // Nothing answers on the address: the download fails and leaves nothing behind.
  const std::string nowhere = server.url("nothing-here.bin");
  qm_ai::ModelFile missing{"other.bin", nowhere, 1000, std::nullopt};
  EXPECT_FALSE(qm_ai::ensure_model_file(missing, {}));
  EXPECT_FALSE(fs::exists(base / "models" / "other.bin.part"));
  fs::remove_all(base);
}

}  // namespace
