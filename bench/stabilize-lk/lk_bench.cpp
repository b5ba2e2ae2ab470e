// The camera path of 10 s of shaky 1080p30 H.264 footage three ways, in one run on one file:
// our block-matching analysis, a pyramidal Lucas–Kanade feature tracker built on OpenCV (corners
// on the half-size luma, tracked frame to frame, a similarity fit with RANSAC), and ffmpeg's
// vidstabdetect as the reference. The clip is testsrc2 with grain of two sizes (the argument)
// seen through a window whose position per frame is known, so each path's error per frame is
// counted too ("err_px": RMS of the per-frame shift against the known one, in pixels).
// bench/stabilize-lk/compare.sh prints the times, their ratios to vidstabdetect and the errors.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/stabilize/registry.hpp"

namespace {

namespace fs = std::filesystem;
namespace stab = qm_engine::stabilize;

constexpr int kFrames = 300;

// Where the window stands in frame n (whole pixels of the 2048 x 1200 source, as the crop cuts).
double window_x(int n) { return std::floor(40 + 3.0 * n / 10 + 20 * std::sin(n * 1.7)); }
double window_y(int n) { return std::floor(60 + 15 * std::cos(n * 2.3)); }

const fs::path& work() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("qm-stabilize-lk-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Texture 0: grain a few pixels across (blurred noise on the full picture), which the block
// matcher's 192-wide pictures average away; 1: grain made at an eighth of the size and scaled up
// (blobs of some 16 px), visible to both.
const fs::path& shaky_clip(int texture) {
  static fs::path paths[2];
  fs::path& path = paths[texture ? 1 : 0];
  if (!path.empty()) return path;
  const auto p = work() / (std::string("shaky1080p30-") + (texture ? "coarse" : "fine") + ".mp4");
  const std::string grain =
      texture ? "scale=256:150,noise=alls=80:allf=u,scale=2048:1200:flags=bicubic,"
              : "noise=alls=60:allf=u,gblur=sigma=2,";
  const std::string cmd =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=2048x1200:rate=30 -t 10 -vf \"" + grain +
      "crop=1920:1080:x='40+3*n/10+20*sin(n*1.7)':y='60+15*cos(n*2.3)':exact=1\" "
      "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p '" +
      p.string() + "'";
  if (std::system(cmd.c_str()) == 0) path = p;
  return path;
}

// RMS of the per-frame content shift (pixels, x and y together) against the known one; the
// content moves against the window.
double shift_error(const std::vector<double>& x, const std::vector<double>& y) {
  double sum = 0;
  int n = 0;
  for (std::size_t k = 1; k < x.size() && k < std::size_t(kFrames); ++k, ++n) {
    const double ex = (x[k] - x[k - 1]) + (window_x(int(k)) - window_x(int(k) - 1));
    const double ey = (y[k] - y[k - 1]) + (window_y(int(k)) - window_y(int(k) - 1));
    sum += ex * ex + ey * ey;
  }
  return n ? std::sqrt(sum / n) : 0;
}

void BM_OurAnalysis1080p10s(benchmark::State& state) {
  const fs::path& clip = shaky_clip(int(state.range(0)));
  if (clip.empty()) return state.SkipWithError("ffmpeg could not make the clip");
  ::setenv("QM_STABILIZE_CACHE", (work() / "cache").c_str(), 1);
  double error = 0;
  for (auto _ : state) {
    stab::MediaRef media;
    media.id = qm_core::MediaId::random();
    media.path = clip.string();
    media.duration = qm_core::Time{10'000'000};
    media.width = 1920;
    media.height = 1080;
    stab::analyze(media);
    const auto path = stab::camera_path(media);
    if (!path) return state.SkipWithError("the analysis failed");
    std::vector<double> x, y;
    for (std::size_t k = 0; k < path->x.size(); ++k) {
      x.push_back(double(path->x[k]) * 1920);
      y.push_back(double(path->y[k]) * 1080);
    }
    error = shift_error(x, y);
  }
  state.counters["err_px"] = error;
}
BENCHMARK(BM_OurAnalysis1080p10s)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Corners on the half-size luma, tracked with pyramidal Lucas–Kanade (21 x 21 windows, three
// levels), and a similarity (shift, turn, scale) fitted with RANSAC; the shifts summed.
void BM_OpenCvLucasKanade1080p10s(benchmark::State& state) {
  const fs::path& clip = shaky_clip(int(state.range(0)));
  if (clip.empty()) return state.SkipWithError("ffmpeg could not make the clip");
  double error = 0;
  for (auto _ : state) {
    auto decoder = qm_engine::decode::VideoDecoder::open(clip.string(), false);
    if (!decoder) return state.SkipWithError("the clip does not open");
    qm_engine::decode::DecodedFrame frame;
    cv::Mat earlier;
    std::vector<cv::Point2f> corners;
    std::vector<double> x, y;
    double sx = 0, sy = 0;
    for (;;) {
      auto got = decoder->next_frame_into(frame);
      if (!got || !*got) break;
      const cv::Mat luma(int(frame.height()), int(frame.width()), CV_8UC1,
                         const_cast<std::uint8_t*>(frame.luma().data()), frame.luma_stride());
      cv::Mat half;
      cv::resize(luma, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
      if (!earlier.empty()) {
        cv::goodFeaturesToTrack(earlier, corners, 300, 0.01, 20);
        std::vector<cv::Point2f> moved;
        std::vector<unsigned char> found;
        std::vector<float> residual;
        if (!corners.empty())
          cv::calcOpticalFlowPyrLK(earlier, half, corners, moved, found, residual, cv::Size(21, 21),
                                   3);
        std::vector<cv::Point2f> from, to;
        for (std::size_t i = 0; i < found.size(); ++i)
          if (found[i]) {
            from.push_back(corners[i]);
            to.push_back(moved[i]);
          }
        if (from.size() >= 3) {
          const cv::Mat fit = cv::estimateAffinePartial2D(from, to);
          if (!fit.empty()) {
            // The shift of the picture's middle, in full-size pixels.
            const double cx = half.cols / 2.0, cy = half.rows / 2.0;
            sx += 2 * (fit.at<double>(0, 0) * cx + fit.at<double>(0, 1) * cy +
                       fit.at<double>(0, 2) - cx);
            sy += 2 * (fit.at<double>(1, 0) * cx + fit.at<double>(1, 1) * cy +
                       fit.at<double>(1, 2) - cy);
          }
        }
      }
      x.push_back(sx);
      y.push_back(sy);
      earlier = half;
    }
    error = shift_error(x, y);
  }
  state.counters["err_px"] = error;
}
BENCHMARK(BM_OpenCvLucasKanade1080p10s)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_FfmpegVidstabdetect1080p10s(benchmark::State& state) {
  const fs::path& clip = shaky_clip(int(state.range(0)));
  if (clip.empty()) return state.SkipWithError("ffmpeg could not make the clip");
  const auto trf = work() / ("transforms-" + std::to_string(state.range(0)) + ".trf");
  const std::string cmd = "ffmpeg -v error -y -i '" + clip.string() +
                          "' -vf vidstabdetect=result='" + trf.string() + "' -f null -";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("vidstabdetect failed");
}
BENCHMARK(BM_FfmpegVidstabdetect1080p10s)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
