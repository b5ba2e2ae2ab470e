# The notices the program carries for the open-source parts it is built from, written at configure
# time from the Debian packages' own copyright files: components.txt  the parts the program names,
# one record each: name, use, address and licence text, fields split by 0x1F and records by 0x1E
# packages.txt    the package list: a count line, the line naming how it was made, then one block
# per package with its copyright text
set(qm_notice_components
    "nlohmann-json|the program's JSON values|https://github.com/nlohmann/json|nlohmann-json3-dev"
    "{fmt}|text formatting|https://fmt.dev|libfmt-dev"
    "Brotli|the front end's files, compressed inside the program|https://github.com/google/brotli|libbrotli-dev"
    "WebKitGTK|the window's web view|https://webkitgtk.org|libwebkit2gtk-4.1-0"
    "GTK|the windows and dialogs|https://gtk.org|libgtk-3-0"
    "libsecret|stored provider keys|https://gitlab.gnome.org/GNOME/libsecret|libsecret-1-0"
    "Ayatana AppIndicator|the tray icon|https://github.com/AyatanaIndicators/libayatana-appindicator|libayatana-appindicator3-1"
    "libsodium|signature checks of downloaded catalogues|https://libsodium.org|libsodium23"
    "cairo|vector drawing|https://cairographics.org|libcairo2"
    "HarfBuzz|text shaping|https://harfbuzz.github.io|libharfbuzz0b")
set(qm_notice_packages
    libavcodec59
    libavformat59
    libavutil57
    libswscale6
    libswresample4
    libwebkit2gtk-4.1-0
    libgtk-3-0
    libsecret-1-0
    libayatana-appindicator3-1
    libbrotli1
    libfmt9
    libsodium23
    libcairo2
    libharfbuzz0b
    libicu72
    libpng16-16
    libjpeg62-turbo
    libwebp7
    libfreetype6
    libfontconfig1
    libvulkan1
    libglib2.0-0)

string(ASCII 31 qm_us)
string(ASCII 30 qm_rs)
set(qm_components "")
foreach(row IN LISTS qm_notice_components)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 use)
  list(GET fields 2 address)
  list(GET fields 3 package)
  set(text "See the project's address for its licence.")
  if(EXISTS "/usr/share/doc/${package}/copyright")
    file(READ "/usr/share/doc/${package}/copyright" text)
  endif()
  string(APPEND qm_components "${name}${qm_us}${use}${qm_us}${address}${qm_us}${text}${qm_rs}")
endforeach()
set(QM_NOTICE_COMPONENTS "${CMAKE_CURRENT_BINARY_DIR}/notices/components.txt")
file(WRITE "${QM_NOTICE_COMPONENTS}" "${qm_components}")

set(qm_blocks "")
set(qm_count 0)
foreach(package IN LISTS qm_notice_packages)
  if(NOT EXISTS "/usr/share/doc/${package}/copyright")
    continue()
  endif()
  execute_process(
    COMMAND dpkg-query -W -f=\${Version} ${package}
    OUTPUT_VARIABLE version
    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(READ "/usr/share/doc/${package}/copyright" text)
  string(REPEAT "-" 72 rule)
  string(APPEND qm_blocks "${rule}\nUsed by: ${package} (${version}, see below)\n${text}\n")
  math(EXPR qm_count "${qm_count} + 1")
endforeach()
set(QM_NOTICE_PACKAGES "${CMAKE_CURRENT_BINARY_DIR}/notices/packages.txt")
file(
  WRITE "${QM_NOTICE_PACKAGES}"
  "${qm_count} outside packages are used by this build.\nListed by the build (CMake) from the Debian packages' copyright files.\n${qm_blocks}"
)
execute_process(
  COMMAND dpkg-query -W -f=\${Version} libavutil-dev
  OUTPUT_VARIABLE qm_ffmpeg_version
  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "^[0-9]+:" "" qm_ffmpeg_version "${qm_ffmpeg_version}")
string(REGEX REPLACE "-.*$" "" qm_ffmpeg_version "${qm_ffmpeg_version}")
set(QM_FFMPEG_VERSION "${qm_ffmpeg_version}")
set(QM_LGPL_21 /usr/share/common-licenses/LGPL-2.1)
