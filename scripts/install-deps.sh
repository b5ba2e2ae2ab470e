#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to re-run:
# when everything is present it touches nothing, not even the package index.
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  ccache
  pkg-config
  nlohmann-json3-dev
  libfmt-dev
  libicu-dev
  libgtest-dev
  libgmock-dev
  googletest
  libbenchmark-dev
  python3
  python3-jsonschema
  # engine: GPU (Vulkan on Mesa's lavapipe here, shaders compiled by shaderc, checked by glslang
  # and the Khronos validation layer)
  libvulkan-dev
  mesa-vulkan-drivers
  libshaderc-dev
  glslang-dev
  glslang-tools
  vulkan-validationlayers
  spirv-tools
  # engine: decoding, sound and encoding (FFmpeg 5.1); the ffmpeg program makes test media
  libavformat-dev
  libavcodec-dev
  libavutil-dev
  libswscale-dev
  libswresample-dev
  ffmpeg
  # engine: the live preview's sound goes to ALSA's default device
  libasound2-dev
  # engine: pictures, vector drawing, text
  libpng-dev
  libjpeg62-turbo-dev
  libcairo2-dev
  librsvg2-bin
  # the emoji's Color look is drawn from its vectors, and the packs are made from them
  librsvg2-dev
  # the vector export's tests play its Lottie files with an outside player
  librlottie-dev
  libwebp-dev
  # desktop: the recording hotkeys grab keys on X11; their test presses keys through XTest
  libx11-dev
  libxtst-dev
  libfreetype-dev
  libharfbuzz-dev
  libfontconfig1-dev
  # references and fonts for the engine's tests
  libharfbuzz-bin
  libfribidi-bin
  fonts-dejavu-core
  fonts-noto-core
  fonts-noto-color-emoji
  # the built-in catalogues: packed containers, and the sources the emoji catalogue is made from
  libbrotli-dev
  libpolyclipping-dev
  # QR nodes of the recipes, and the outside decoder their test reads them back with
  libqrencode-dev
  zbar-tools
  # tool server: scripts run on JavaScriptCore
  libjavascriptcoregtk-4.1-dev
  zlib1g-dev
  unicode-data
  unicode-cldr-core
  # the emoji picture test reads the colour font's own pictures
  python3-fonttools
  # sanitizer and fuzzing runtimes (libFuzzer comes with clang's runtime package)
  libclang-rt-14-dev
  # the linker of the builds: much quicker than the default one on the sanitized test programs
  lld
  time
  # the test command writes down the stacks of a test that runs far past its time
  gdb
  # media downloads and the design import run the curl program; the download tests make a
  # server certificate with openssl
  curl
  openssl
  # the download address fuzz target compares our host check with curl's own URL parser
  libcurl4-openssl-dev
  # signed catalogues: Ed25519 checks
  libsodium-dev
  # on-device AI: the privacy rules' patterns, and speech for the transcription tests
  libre2-dev
  espeak-ng
  # the desktop's update tests sign releases with minisign and build a deb with dpkg-deb
  minisign
  # the desktop window: GTK 3 and WebKitGTK 4.1, the tray, stored keys; its browser tests run
  # the program under a virtual display, driven by WebKitWebDriver
  libgtk-3-dev
  libwebkit2gtk-4.1-dev
  libayatana-appindicator3-dev
  libsecret-1-dev
  xvfb
  xauth
  webkit2gtk-driver
  # animated GIF export, and the outside readers its tests check GIF and WebP files with
  libgif-dev
  gifsicle
  webp
  # the AI services: provider keys in the Secret Service, tested in a D-Bus session of their
  # own (dbus-run-session) with a keyring daemon
  dbus-daemon
  dbus-bin
  gnome-keyring
  libsecret-tools
  # capture: screen and microphone through PipeWire, tested against a private PipeWire server
  # with its session manager (pw-cli, pw-cat and pw-link drive it)
  libpipewire-0.3-dev
  pipewire
  pipewire-bin
  wireplumber
  # the formatters and linters of scripts/lint.sh (the JavaScript ones are pinned in tools/lint)
  clang-format-19
  cmake-format
  python3-flake8
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done

# Node.js and npm run the MCP conformance tests. Any install of them will do: Debian's nodejs
# and npm, or a nodejs package that carries npm itself (NodeSource's), so the commands decide.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=()
if ((EUID != 0)); then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "install-deps: missing ${missing[*]}; need root or sudo to install them" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
