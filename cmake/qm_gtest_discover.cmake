# Build step of qm_add_gtest_program (cmake/QmTesting.cmake), run after the test program links and
# again by ctest when the registration's settings changed since: lists the program's cases
# (--gtest_list_tests) and writes the ctest entries for them to OUT.
#
# SETTINGS names a file written at configure time that sets: EXE             the test program PREFIX
# put before every entry's name WORKING_DIR     the entries' working folder CASES_PER_ENTRY how many
# cases of one suite share a process; 0 or 1: one case per entry ONE_PER_CASE    "<prefix><Suite>"
# names of suites whose cases each keep a process of their own PROPERTIES      the entries' further
# ctest properties, as CMake arguments LIST_TIMEOUT    seconds the listing may take
#
# The entries: <prefix><Suite>           a whole suite in one process (--gtest_filter=Suite.*)
# <prefix><Suite>.part<k>   the k-th run of CASES_PER_ENTRY cases of a suite too big for one
# <prefix><Suite>.<Case>    one case alone: a suite of one case, a suite named in ONE_PER_CASE,
# every case of a program that groups nothing, and every disabled case (registered disabled, as a
# disabled case is never run with the rest) gtest prints each case's result and the failed cases'
# names, so a failing entry names its case. An entry counts as skipped only when every case in it
# was skipped: gtest lists the skipped cases under a count, and that count must be the entry's whole
# number of cases; a run where one case skipped and another failed or passed is judged by its exit
# status.
include("${SETTINGS}")

execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT ${LIST_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(
    FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${listing}\n${listing_errors}")
endif()

# Drop the parameter and type notes ("  # GetParam() = ...") before the listing is cut into lines:
# their printed values may hold any character, list separators included.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    set(cases_${key} "")
  elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
    list(APPEND cases_${key} "${CMAKE_MATCH_1}")
  endif()
  # Anything else ("Running main() from ...", a library's notice on start) is not the listing's.
endforeach()

if(CASES_PER_ENTRY LESS 2)
  set(CASES_PER_ENTRY 1)
endif()

set(text "# Written by the build from ${EXE} --gtest_list_tests; do not edit.\n")
set(entries 0)

# qm_entry(<name> <gtest filter> <number of cases> [DISABLED])
macro(qm_entry name filter count)
  string(
    APPEND
    text
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==]"
    " --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] ${count} tests?, listed below:]==]")
  # Larger runs start before single cases while ctest has no timings of its own yet.
  math(EXPR cost "${count} / 4")
  if(cost GREATER 0)
    string(APPEND text " COST ${cost}")
  endif()
  if("${ARGN}" STREQUAL "DISABLED")
    string(APPEND text " DISABLED TRUE")
  endif()
  string(APPEND text " ${PROPERTIES})\n")
  math(EXPR entries "${entries} + 1")
endmacro()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(enabled "")
  set(disabled "")
  foreach(case IN LISTS cases_${key})
    if(suite MATCHES "(^|/)DISABLED_" OR case MATCHES "^DISABLED_")
      list(APPEND disabled "${case}")
    else()
      list(APPEND enabled "${case}")
    endif()
  endforeach()
  foreach(case IN LISTS disabled)
    qm_entry("${PREFIX}${suite}.${case}" "${suite}.${case}" 1 DISABLED)
  endforeach()
  list(LENGTH enabled count)
  if(count EQUAL 0)
    continue()
  endif()
  list(FIND ONE_PER_CASE "${PREFIX}${suite}" alone)
  if(count EQUAL 1
     OR CASES_PER_ENTRY EQUAL 1
     OR NOT alone EQUAL -1)
    foreach(case IN LISTS enabled)
      qm_entry("${PREFIX}${suite}.${case}" "${suite}.${case}" 1)
    endforeach()
  elseif(count LESS_EQUAL CASES_PER_ENTRY)
    set(filter "${suite}.*")
    if(disabled)
      string(APPEND filter "-${suite}.DISABLED_*")
    endif()
    qm_entry("${PREFIX}${suite}" "${filter}" ${count})
  else()
    # Parts of nearly equal size, in the program's own order of the cases.
    math(EXPR parts "(${count} + ${CASES_PER_ENTRY} - 1) / ${CASES_PER_ENTRY}")
    set(first 0)
    foreach(part RANGE 1 ${parts})
      math(EXPR end "${count} * ${part} / ${parts}")
      math(EXPR size "${end} - ${first}")
      list(SUBLIST enabled ${first} ${size} chosen)
      list(TRANSFORM chosen PREPEND "${suite}.")
      list(JOIN chosen ":" filter)
      qm_entry("${PREFIX}${suite}.part${part}" "${filter}" ${size})
      set(first ${end})
    endforeach()
  endif()
endforeach()

if(entries EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests listed no cases:\n${listing}")
endif()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
