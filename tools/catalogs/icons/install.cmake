# Installs the pinned icon sources into DEST with `npm ci`; skips npm when DEST already holds
# exactly this lock file's packages, so reruns are quick and work offline.
#   cmake -DSOURCE=<tools/catalogs/icons> -DDEST=<build dir> -DNPM=<npm> -P install.cmake
file(MAKE_DIRECTORY "${DEST}")
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" DESTINATION "${DEST}")
file(SHA256 "${SOURCE}/package-lock.json" wanted)
set(stamp "${DEST}/node_modules/.qm-installed-lock")
if(EXISTS "${stamp}")
  file(READ "${stamp}" installed)
  if(installed STREQUAL wanted)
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
