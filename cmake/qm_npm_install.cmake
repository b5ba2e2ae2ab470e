# Installs the npm packages pinned by SOURCE's lock file into DEST with `npm ci`, and copies the
# files named by the glob patterns COPY (";"-separated, relative to SOURCE) beside them. Skips npm
# when DEST already holds exactly this lock file's packages, so reruns are quick and work offline; a
# first install needs the npm registry or a warm npm cache. cmake -DSOURCE=<folder> -DDEST=<build
# dir> -DNPM=<npm> [-DCOPY=<patterns>] -P qm_npm_install.cmake
file(MAKE_DIRECTORY "${DEST}")
set(extra "")
foreach(pattern IN LISTS COPY)
  file(GLOB found "${SOURCE}/${pattern}")
  list(APPEND extra ${found})
endforeach()
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" ${extra} DESTINATION "${DEST}")

file(SHA256 "${SOURCE}/package-lock.json" wanted)
set(stamp "${DEST}/node_modules/.qm-installed-lock")
if(EXISTS "${stamp}")
  file(READ "${stamp}" installed)
  if(installed STREQUAL wanted)
    message(STATUS "npm packages already installed in ${DEST}")
    return()
  endif()
endif()

execute_process(
  COMMAND "${NPM}" ci --ignore-scripts --no-audit --no-fund --prefer-offline
  WORKING_DIRECTORY "${DEST}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "npm ci failed in ${DEST}")
endif()
file(WRITE "${stamp}" "${wanted}")
