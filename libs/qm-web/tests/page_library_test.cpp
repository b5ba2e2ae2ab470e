// The page library: the published files are written beside the render folders (and only the
// ones whose size is wrong are written again), and a captured page can load every one of them.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "qm/web/capture_thread.hpp"

namespace qm_web {
namespace {

namespace fs = std::filesystem;

// Hands a test an empty folder that already exists, so files left by an earlier run can't satisfy
// its checks. Removing a path that isn't there is no error, which covers the first run. Two tests
// using the same name would wipe each other's files.
fs::path fresh(const std::string& name) {
  const fs::path p = fs::path(QM_TEST_WORK_DIR) / "library" / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Reads the bytes unchanged. A file that can't be opened gives an empty string rather than an
// error, so a caller that must tell a missing file apart has to check for empty text.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the file has its full new size
// on disk before the next call looks at it. A failed write isn't reported.
void write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// What each file must be: a mark of the published release that a wrong or stand-in file lacks.
struct Expected {
  // Relative to the lib folder, with forward slashes for subfolders.
  const char* path;
  std::string_view starts;    // the file's first bytes, or empty
  std::string_view contains;  // a text inside it, or empty
};

// An empty mark matches every text, so each entry fills in at least one of the two. The fonts are
// binary and are known only by their four-byte signature.
constexpr Expected kFiles[] = {
    {"three.module.min.js", "/**\n * @license\n * Copyright 2010-2024 Three.js Authors",
     "const t=\"170\""},
    {"three-addons/RoundedBoxGeometry.js", "", "class RoundedBoxGeometry extends BoxGeometry"},
    // GLTFLoader takes its helper from its own folder.
    {"three-addons/GLTFLoader.js", "",
     "import { toTrianglesDrawMode } from './BufferGeometryUtils.js';"},
    {"three-addons/BufferGeometryUtils.js", "", "function toTrianglesDrawMode("},
    {"three-addons/studio.js", "import * as THREE from 'three';", "pmrem.fromScene(room, 0.04)"},
    {"lottie.min.js", "", "5.12.2"},
    {"fonts/inter-var.woff2", "wOF2", ""},
    {"fonts/roboto-mono-400.woff2", "wOF2", ""},
    {"fonts/roboto-mono-500.woff2", "wOF2", ""},
    {"fonts/oswald-500.woff2", "wOF2", ""},
    {"fonts/wallpoet-400.woff2", "wOF2", ""},
    {"rive.js", "// Rive canvas runtime ", "\nwindow.RiveCanvas = Rive;\n"},
    {"LICENSE-rive.txt", "MIT License", "Rive"},
    {"LICENSE-three.txt", "The MIT License", "three.js authors"},
    {"LICENSE-lottie.txt", "The MIT License", "Bodymovin"},
    {"fonts/LICENSE-inter.txt", "", "SIL OPEN FONT LICENSE"},
    {"fonts/LICENSE-roboto-mono.txt", "", "SIL OPEN FONT LICENSE"},
    {"fonts/LICENSE-oswald.txt", "", "SIL OPEN FONT LICENSE"},
    {"fonts/LICENSE-wallpoet.txt", "", "SIL OPEN FONT LICENSE"},
};

TEST(PageLibrary, TheReleasesAreWrittenIntoLib) {
  const fs::path base = fresh("install");
  ASSERT_TRUE(install_page_library(base));
  for (const Expected& e : kFiles) {
    SCOPED_TRACE(e.path);
    const std::string text = read(base / "lib" / e.path);
    // A missing file reads as empty text; stopping here reports that plainly instead of as a mark
    // that wasn't found.
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.starts_with(e.starts)) << text.substr(0, 60);
    EXPECT_NE(text.find(e.contains), std::string::npos);
  }
  // The runtime is a classic script: its module export became the last line.
  const std::string rive = read(base / "lib" / "rive.js");
  EXPECT_EQ(rive.find("export default"), std::string::npos);
  EXPECT_NE(rive.find("LICENSE-rive.txt"), std::string::npos);
}

TEST(PageLibrary, OnlyFilesOfTheWrongSizeAreWrittenAgain) {
  const fs::path base = fresh("again");
  ASSERT_TRUE(install_page_library(base));
  const fs::path lib = base / "lib";
  // Both texts are taken before the files are changed: one gives the length to imitate, the other
  // the content that must come back.
  const std::string three = read(lib / "three.module.min.js");
  const std::string lottie = read(lib / "lottie.min.js");

  // Same length, other bytes: left alone. Cut short: written again. A folder gone: made again.
  write(lib / "three.module.min.js", std::string(three.size(), 'x'));
  write(lib / "lottie.min.js", lottie.substr(0, 100));
  fs::remove_all(lib / "three-addons");
  ASSERT_TRUE(install_page_library(base));
  // The x's survive because the length matches, which shows that size alone decides and content
  // isn't compared.
  EXPECT_EQ(read(lib / "three.module.min.js"), std::string(three.size(), 'x'));
  EXPECT_EQ(read(lib / "lottie.min.js"), lottie);
  for (const char* f :
       {"RoundedBoxGeometry.js", "GLTFLoader.js", "BufferGeometryUtils.js", "studio.js"})
    EXPECT_TRUE(fs::is_regular_file(lib / "three-addons" / f)) << f;
}

// Relies on the order of installation: the three-addons files come before lottie.min.js, the fonts
// and rive.js after it. Moving a file across that point in the order means changing the checks
// here.
TEST(PageLibrary, TheFirstFileThatCantBeWrittenStopsTheRest) {
  const fs::path base = fresh("stuck");
  // A folder where the Lottie player goes: it can't be written, and nothing after it is.
  fs::create_directories(base / "lib" / "lottie.min.js");
  auto done = install_page_library(base);
  ASSERT_FALSE(done);
  // The error has to name the file that failed, not just say that installing did.
  EXPECT_NE(done.error().find("lottie.min.js"), std::string::npos) << done.error();
  EXPECT_TRUE(fs::is_regular_file(base / "lib" / "three-addons" / "studio.js"));
  EXPECT_FALSE(fs::exists(base / "lib" / "fonts"));
  EXPECT_FALSE(fs::exists(base / "lib" / "rive.js"));
}

// A page that loads each library the way code pages do and paints one band per check: green
// when it worked, red when not.
constexpr const char* kLoadingPage = R"HTML(<canvas id="c" width="160" height="90"></canvas>
<script src="../lib/lottie.min.js"></script>
<script src="../lib/rive.js"></script>
<script type="importmap">{"imports": {"three": "../lib/three.module.min.js", "three/addons/": "../lib/three-addons/"}}</script>
<script type="module">
import * as THREE from 'three';
import { RoundedBoxGeometry } from 'three/addons/RoundedBoxGeometry.js';
import { GLTFLoader } from 'three/addons/GLTFLoader.js';
import { studio } from 'three/addons/studio.js';
const checks = [];
window.qmFit = (async () => {
  checks.push(THREE.REVISION === '170' && new RoundedBoxGeometry(1, 1, 1, 2, 0.1).attributes.position.count > 0 &&
              typeof new GLTFLoader().parse === 'function' && typeof studio === 'function');
  // A one-layer animation of 30 frames, driven to a frame.
  const holder = document.createElement('div');
  holder.style.display = 'none';
  document.body.appendChild(holder);
  const anim = lottie.loadAnimation({ container: holder, renderer: 'svg', autoplay: false, loop: false,
    animationData: { v: '5.12.2', fr: 30, ip: 0, op: 30, w: 100, h: 100, layers: [{ ty: 4, ind: 1, ip: 0, op: 30, st: 0,
      ks: { o: { a: 0, k: 100 }, r: { a: 0, k: 0 }, p: { a: 1, k: [{ t: 0, s: [0, 50, 0], i: { x: [1], y: [1] }, o: { x: [0], y: [0] } }, { t: 30, s: [100, 50, 0] }] },
            a: { a: 0, k: [0, 0, 0] }, s: { a: 0, k: [100, 100, 100] } },
      shapes: [{ ty: 'rc', p: { a: 0, k: [0, 0] }, s: { a: 0, k: [10, 10] }, r: { a: 0, k: 0 } }, { ty: 'fl', c: { a: 0, k: [1, 0, 0, 1] }, o: { a: 0, k: 100 } }] }] } });
  anim.goToAndStop(15, true);
  checks.push(lottie.version === '5.12.2' && anim.totalFrames === 30 && /matrix\(1,0,0,1,50,50\)/.test(holder.innerHTML));
  const rive = await window.RiveCanvas();
  checks.push(typeof rive.load === 'function' && typeof rive.CanvasRenderer === 'function');
  const fonts = ['inter-var', 'roboto-mono-400', 'roboto-mono-500', 'oswald-500', 'wallpoet-400'];
  const loaded = await Promise.all(fonts.map((f, i) => new FontFace('lib' + i, 'url(../lib/fonts/' + f + '.woff2)').load().then(() => true, () => false)));
  checks.push(...loaded);
})();
window.qmSeek = () => {
  const g = document.getElementById('c').getContext('2d');
  checks.forEach((ok, i) => { g.fillStyle = ok ? '#00c800' : '#c80000'; g.fillRect(i * 20, 0, 20, 90); });
};
</script>)HTML";

// Shared by the test and its sink: the sink is moved away with the render request, so the test
// keeps its own pointer to read the pixels once the render has returned.
struct Frames {
  std::mutex lock;
  std::vector<std::vector<std::uint8_t>> got;
};

class KeepingSink final : public FrameSink {
 public:
  explicit KeepingSink(std::shared_ptr<Frames> into) : into_(std::move(into)) {}
  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
    std::scoped_lock guard(into_->lock);
    // The size is fixed here and must match the width and height the test sets on its request.
    into_->got.push_back(qm_engine::code::straight_rgba(pixels, layout, 160, 90));
    return {};
  }
  std::expected<void, std::string> finish() override { return {}; }

 private:
  std::shared_ptr<Frames> into_;
};

TEST(PageLibrary, APageLoadsThreeLottieRiveAndTheFonts) {
  auto frames = std::make_shared<Frames>();
  PageRender r;
  r.html = kLoadingPage;
  // The page's ../lib links resolve beside the job folder, hence the extra level. The parent
  // starts empty and the test installs nothing itself, so the render has to put the library there.
  r.folder = fresh("page") / "job";
  r.sink = std::make_unique<KeepingSink>(frames);
  r.width = 160;
  r.height = 90;
  r.fps = 1;
  // One frame at time 0 is enough, provided the page's qmFit promise has settled before the seek.
  // A check not yet pushed, or lost to an exception, leaves its band unpainted and fails below.
  r.frames = 1;
  auto done = capture_thread().render(std::move(r), 120);
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(frames->got.size(), 1u);
  // In the order the page pushes its checks: three single ones, then the fonts as listed there,
  // since Promise.all keeps input order whichever loads first.
  const char* names[] = {"three.js and its addons", "lottie",          "rive",   "inter",
                         "roboto mono 400",         "roboto mono 500", "oswald", "wallpoet"};
  for (int i = 0; i < 8; ++i) {
    // The middle of band i: row 45, 10 px into a 20 px band, four bytes a pixel. For i = 2 that is
    // (7200 + 50) * 4 = byte 29000. Eight bands fill the 160 px exactly, so a ninth check needs
    // narrower ones.
    const std::uint8_t* p = frames->got[0].data() + (45 * 160 + i * 20 + 10) * 4;
    // #00c800 is 0, 200, 0. An opaque flat fill read at its centre has no blended edge, so the
    // comparison can be exact.
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 200, 0, 255}))
        << names[i];
  }
}

}  // namespace
}  // namespace qm_web
