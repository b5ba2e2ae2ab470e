# Build step: copies the page library out of the installed npm packages into OUT, checking each
# published file against the SHA-256 in LIST first. Two files are changed on the way: GLTFLoader
# imports its helper from its own folder, and the Rive runtime becomes a classic script that hands
# its one export to `window.RiveCanvas`. Files whose bytes are already right are left alone, so a
# rerun rebuilds nothing. cmake -DLIST=<files.txt> -DMODULES=<node_modules> -DHERE=<this folder>
# -DOUT=<dir> -P pack_library.cmake
file(STRINGS "${LIST}" lines REGEX "^[^#]")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([-0-9a-f]+) ([^ ]+) ([^ ]+)$" ok "${line}")
  if(NOT ok)
    message(FATAL_ERROR "page library: bad line in ${LIST}: ${line}")
  endif()
  set(sha "${CMAKE_MATCH_1}")
  set(target "${CMAKE_MATCH_2}")
  set(source "${CMAKE_MATCH_3}")
  if(sha STREQUAL "-")
    set(from "${HERE}/${source}")
  else()
    set(from "${MODULES}/${source}")
    if(NOT EXISTS "${from}")
      message(FATAL_ERROR "page library: ${source} is missing from the installed packages")
    endif()
    file(SHA256 "${from}" got)
    if(NOT got STREQUAL sha)
      message(
        FATAL_ERROR "page library: ${source} is not the published file (sha256 ${got}, want ${sha})"
      )
    endif()
  endif()
  set(to "${OUT}/${target}")
  get_filename_component(dir "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  if(target STREQUAL "three-addons/GLTFLoader.js" OR target STREQUAL "rive.js")
    file(READ "${from}" text)
    if(target STREQUAL "rive.js")
      string(REGEX MATCH "\nexport default Rive;\n?$" tail "${text}")
      if(NOT tail)
        message(FATAL_ERROR "page library: the Rive runtime no longer ends in its module export")
      endif()
      string(REGEX REPLACE "\nexport default Rive;\n?$" "\nwindow.RiveCanvas = Rive;\n" text
                           "${text}")
      string(REGEX MATCH "@rive-app/([^/]+)" pkg "${source}")
      file(READ "${MODULES}/${pkg}/package.json" manifest)
      string(JSON version GET "${manifest}" version)
      set(text
          "// Rive canvas runtime ${version} (${pkg}, the single-file advanced canvas build), MIT licence: see LICENSE-rive.txt.\n// A classic script: its one export is window.RiveCanvas.\n${text}"
      )
    else()
      string(FIND "${text}" "from '../utils/BufferGeometryUtils.js'" at)
      if(at EQUAL -1)
        message(
          FATAL_ERROR "page library: GLTFLoader no longer imports ../utils/BufferGeometryUtils.js")
      endif()
      string(REPLACE "from '../utils/BufferGeometryUtils.js'" "from './BufferGeometryUtils.js'"
                     text "${text}")
    endif()
    file(WRITE "${to}.tmp" "${text}")
    file(COPY_FILE "${to}.tmp" "${to}" ONLY_IF_DIFFERENT)
    file(REMOVE "${to}.tmp")
  else()
    file(COPY_FILE "${from}" "${to}" ONLY_IF_DIFFERENT)
  endif()
endforeach()
