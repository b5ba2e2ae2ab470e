# Installs the pinned yoga package into DEST with `npm ci` and copies the script beside it.
# Skips npm when DEST already holds exactly this lock file's packages.
#   cmake -DSOURCE=<tests/yoga> -DDEST=<build dir> -DNPM=<npm> -P install.cmake
file(MAKE_DIRECTORY "${DEST}")
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" "${SOURCE}/compare.mjs"
  DESTINATION "${DEST}")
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
