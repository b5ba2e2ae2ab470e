# Installs the pinned MCP SDK into DEST with `npm ci` and copies the tests beside it.
# Skips npm when DEST already holds exactly this lock file's packages, so reruns are quick and
# work offline; a first install needs the npm registry or a warm npm cache.
#   cmake -DSOURCE=<tests/sdk> -DDEST=<build dir> -DNPM=<npm> -P install.cmake
file(MAKE_DIRECTORY "${DEST}")
file(GLOB tests "${SOURCE}/*.test.mjs")
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" ${tests} DESTINATION "${DEST}")

file(SHA256 "${SOURCE}/package-lock.json" wanted)
set(stamp "${DEST}/node_modules/.qm-installed-lock")
if(EXISTS "${stamp}")
  file(READ "${stamp}" installed)
  if(installed STREQUAL wanted)
    message(STATUS "MCP SDK already installed in ${DEST}")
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
