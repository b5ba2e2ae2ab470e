# Test helpers shared by every library and program.

# Debian's interpreter first: python3-jsonschema is installed for it, and a python3 earlier on PATH
# (pyenv, venv) usually lacks the module.
if(EXISTS /usr/bin/python3)
  set(QM_PYTHON3
      /usr/bin/python3
      CACHE FILEPATH "Interpreter for the Python tests")
else()
  find_program(QM_PYTHON3 NAMES python3 REQUIRED)
endif()

execute_process(
  COMMAND "${QM_PYTHON3}" -c "import jsonschema"
  RESULT_VARIABLE _qm_jsonschema_missing
  OUTPUT_QUIET ERROR_QUIET)
if(_qm_jsonschema_missing)
  message(FATAL_ERROR "${QM_PYTHON3} cannot import jsonschema; run scripts/install-deps.sh")
endif()

# The test processes share one folder of compiled shaders (QM_GPU_CACHE_DIR), so each shader is
# compiled once per run rather than once per test process.
set(QM_TEST_GPU_CACHE_DIR "${CMAKE_BINARY_DIR}/test-gpu-cache")

# Tests of windows and pages run under a virtual X server of their own (scripts/with-xvfb.sh), so
# any number of them may run at once; each is counted as two of ctest's processors.
find_program(QM_XVFB Xvfb)
set(QM_WITH_XVFB "${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh")

# qm_add_python_test(<name> <script> [args...]) Runs <script> with QM_PYTHON3 from the calling
# directory, so relative paths in <script> and [args...] resolve against the caller's sources.
# Generator expressions such as $<TARGET_FILE:tgt> work in [args...].
function(qm_add_python_test name script)
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  add_test(
    NAME "${name}"
    COMMAND "${QM_PYTHON3}" "${script}" ${ARGN}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT_MODIFICATION
                                            "QM_GPU_CACHE_DIR=set:${QM_TEST_GPU_CACHE_DIR}")
endfunction()

# qm_add_unit_tests(<library> [CASES_PER_ENTRY <n>]) Builds <library>_tests from every
# tests/**/*.cpp next to the calling CMakeLists.txt and registers its gtest cases with ctest under
# "<library>." (qm_add_gtest_program below). Does nothing while tests/ holds no sources; the glob is
# re-checked on every build, so the first file dropped in creates the executable.
function(qm_add_unit_tests lib)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(exe "${lib}_tests")
  add_executable(${exe} ${sources})
  # Tests may reach internal headers of the library under test.
  target_include_directories(${exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src"
                                            "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(${exe} PRIVATE ${lib} qm_warnings GTest::gtest_main GTest::gmock)
  # Fixtures are found from the source tree, whatever the working folder of the run.
  target_compile_definitions(${exe} PRIVATE QM_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  qm_add_gtest_program(
    ${exe}
    PREFIX
    "${lib}."
    ${ARGN}
    PROPERTIES
    ENVIRONMENT
    "QM_GPU_CACHE_DIR=${QM_TEST_GPU_CACHE_DIR}")
endfunction()

# Cases are run several to a process. Each ctest entry is a process of its own, and a sanitized test
# program takes 0.2 to 0.8 seconds to start (the runtime registering the globals of a binary of up
# to a gigabyte and faulting its pages in) before its first case: with one process per case that
# start was a third of the whole suite's time. So a ctest entry runs a whole gtest suite, or a part
# of it: <prefix><Suite>           a suite of up to CASES_PER_ENTRY cases (--gtest_filter=Suite.*)
# <prefix><Suite>.part<k>   a larger suite in parts of at most CASES_PER_ENTRY cases each
# <prefix><Suite>.<Case>    one case alone: a suite of one case, every case of a suite named in
# QM_TESTS_ONE_PER_CASE, every case of a program with CASES_PER_ENTRY 1, and a disabled case
# (registered disabled) The cap keeps an entry near a minute at most, so the suite still spreads
# over every core, and a failure names a small run to repeat. gtest prints every case's result and
# the failed cases' names in the entry's output. A case must not depend on running in a process of
# its own (what it sets in the environment, the working folder, a process-wide cache): it restores
# what it changed, or, where its subject is state a process keeps once, runs its checks in a fresh
# process (in_fresh_process() in libs/qm-engine/tests/encode/fresh_process.hpp).
#
# The programs of pure logic (the document's layers, the AI, library and language libraries) run
# their cases in tens of milliseconds: parts of 50. The programs that render on the GPU, encode
# media or start helper processes have cases of a second or more: parts of 16, and the suites below
# keep a process per case: their cases take several seconds to a minute each, so a shared process
# would save little of its time and hold one core for minutes while others stand idle. The list is
# by name, so it needs no timings of an earlier run; a new suite of such cases belongs in it.
set(QM_TESTS_ONE_PER_CASE
    qm_capture.ScreenRecording
    qm_engine.BuiltInEffectFrames
    qm_engine.BuiltinContent
    qm_engine.EffectLayerPictures
    qm_engine.ExportMemory
    qm_engine.FlowGpuLavapipe
    qm_engine.FlowWorker
    qm_engine.FrameBlendRender
    qm_engine.FreezeFrame
    qm_engine.Looks/TransitionRender
    qm_engine.LoudnessMatching
    qm_engine.PackageExport
    qm_engine.PreviewSound
    qm_engine.PreviewStreamGpu
    qm_engine.RegionTracker
    qm_engine.SfxVoices
    qm_engine.SmoothExport
    qm_engine.SmoothRender
    qm_engine.WebCopyRun
    qm_mcp.AnimExport
    qm_mcp.CatalogueFrames
    qm_mcp.ColourFootage
    qm_mcp.CutoutTools
    qm_mcp.DescribedOnDevice
    qm_mcp.FollowTrack
    qm_mcp.LessonTemplate
    qm_mcp.MaskTrack
    qm_mcp.PassFile
    qm_mcp.PrivacyExport
    qm_mcp.PrivacyTools
    qm_mcp.ProjectTemplateBuild
    qm_mcp.ProjectTemplateExport
    qm_mcp.ProjectTemplateScenes
    qm_mcp.PromoBuild
    qm_mcp.ReferenceCompare
    qm_mcp.RegionTrack
    qm_mcp.SlowMotion
    qm_mcp.SpeakerTools
    qm_mcp.Sync
    qm_mcp.ToolTexts
    qm_mcp.TrackProgress
    qm_mcp.TrackedPlacement
    qm_mcp.WatchTools
    quillmont.Autosave
    quillmont.CacheStorage
    quillmont.CaptureCommands
    quillmont.EditRoad
    quillmont.FrameWatch
    quillmont.MediaIndex
    quillmont.MediaLinkTest
    quillmont.MediaPicturesTest
    quillmont.PassCardTest
    quillmont.ProxyRoad
    quillmont.SelfCheck
    quillmont.Voiceover
    quillmont.WindowExport)

# To find a case that depends on what ran before it in its process, or to time the cases apart:
# every case an entry of its own, named "<prefix><Suite>.<Case>".
option(QM_TESTS_CASE_PER_PROCESS "Register every gtest case as a ctest entry of its own" OFF)

# qm_add_gtest_program(<target> PREFIX <prefix> [CASES_PER_ENTRY <n>] [LIST_TIMEOUT <seconds>]
# [WORKING_DIRECTORY <dir>] [PROPERTIES <name> <value>...]) Registers the gtest cases of <target>
# with ctest as described above. After each link the build lists the program's cases
# (cmake/qm_gtest_discover.cmake) into a file ctest reads; ctest lists them again itself when the
# registration changed since the program was last linked. Every entry runs with
# --gtest_also_run_disabled_tests in <dir> (the calling folder's build folder unless given), with
# <prefix> before its name and the given ctest properties. CASES_PER_ENTRY is 16 unless given.
function(qm_add_gtest_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;CASES_PER_ENTRY;LIST_TIMEOUT;WORKING_DIRECTORY"
                        "PROPERTIES")
  if(NOT DEFINED arg_CASES_PER_ENTRY)
    set(arg_CASES_PER_ENTRY 16)
  endif()
  if(QM_TESTS_CASE_PER_PROCESS)
    set(arg_CASES_PER_ENTRY 1)
  endif()
  if(NOT DEFINED arg_LIST_TIMEOUT)
    set(arg_LIST_TIMEOUT 60)
  endif()
  if(NOT DEFINED arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(properties "")
  foreach(word IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_gtest")
  file(
    GENERATE
    OUTPUT "${base}_settings.cmake"
    CONTENT
      "set(EXE [===[$<TARGET_FILE:${target}>]===])
set(PREFIX [===[${arg_PREFIX}]===])
set(WORKING_DIR [===[${arg_WORKING_DIRECTORY}]===])
set(CASES_PER_ENTRY ${arg_CASES_PER_ENTRY})
set(ONE_PER_CASE [===[${QM_TESTS_ONE_PER_CASE}]===])
set(PROPERTIES [===[${properties}]===])
set(LIST_TIMEOUT ${arg_LIST_TIMEOUT})
")
  set(discover "${CMAKE_COMMAND}" "-DSETTINGS=${base}_settings.cmake" "-DOUT=${base}_entries.cmake"
               -P "${PROJECT_SOURCE_DIR}/cmake/qm_gtest_discover.cmake")
  add_custom_command(
    TARGET ${target}
    POST_BUILD
    COMMAND ${discover}
    BYPRODUCTS "${base}_entries.cmake"
    VERBATIM)
  file(
    GENERATE
    OUTPUT "${base}_include.cmake"
    CONTENT
      "set(qm_exe [===[$<TARGET_FILE:${target}>]===])
set(qm_entries [===[${base}_entries.cmake]===])
if(EXISTS \"\${qm_exe}\" AND (NOT EXISTS \"\${qm_entries}\"
    OR [===[${base}_settings.cmake]===] IS_NEWER_THAN \"\${qm_entries}\"
    OR \"\${qm_exe}\" IS_NEWER_THAN \"\${qm_entries}\"))
  execute_process(COMMAND [===[${CMAKE_COMMAND}]===] [===[-DSETTINGS=${base}_settings.cmake]===]
    [===[-DOUT=${base}_entries.cmake]===] -P [===[${PROJECT_SOURCE_DIR}/cmake/qm_gtest_discover.cmake]===]
    RESULT_VARIABLE qm_status)
  if(NOT qm_status EQUAL 0)
    message(WARNING \"listing the cases of \${qm_exe} failed; its entries may be out of date\")
  endif()
endif()
if(EXISTS \"\${qm_entries}\")
  include(\"\${qm_entries}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(
    DIRECTORY
    APPEND
    PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
