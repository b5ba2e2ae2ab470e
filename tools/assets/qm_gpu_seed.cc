// Fills a software driver shader cache with every shader variant a common frame meets, for the
// programs' own empty caches to start from:
//
//   qm_gpu_seed FOLDER
//
// FOLDER is emptied first. Where no software driver starts, it is left empty and the programs
// compile on first use as they would without it.
#include <cstdio>
#include <filesystem>

#include "qm/engine/export/drawing_warm_up.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qm_gpu_seed FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!qm_engine::export_::make_driver_cache_seed(folder))
    std::fprintf(stderr, "qm_gpu_seed: no software GPU driver drew; %s is left empty\n",
                 folder.c_str());
  return 0;
}
