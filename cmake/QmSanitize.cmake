# QM_SANITIZE=ON builds every target of the tree with AddressSanitizer and
# UndefinedBehaviorSanitizer, and undefined behaviour ends the run instead of being reported and
# stepped over. The test command builds the tests this way; the programs a person runs come from a
# build without it.
option(QM_SANITIZE "Build with -fsanitize=address,undefined (test builds)" OFF)

if(QM_SANITIZE)
  set(QM_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
  add_compile_options(${QM_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  # The sanitized programs are linked at fixed addresses: the undefined-behaviour checks leave a
  # record with pointers in it at every checked place (hundreds of megabytes of them in a test
  # program), and a position-independent program has the loader fix every one of those pointers up
  # at each start, which every test process paid for. The programs a person runs stay
  # position-independent.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # The sanitizers' checks make g++ 12 see "maybe uninitialized" values in code that is fine
  # (std::variant and std::string members above all); the plain build keeps the warning.
  target_compile_options(qm_warnings INTERFACE -Wno-maybe-uninitialized)

  # Runtime options for every test. ctest reads them from a script it includes before the tests
  # (TEST_INCLUDE_FILES), so they hold for each test process without touching the tests. Leaks
  # inside third-party libraries we can't mend (GPU drivers, codec and font libraries keeping
  # process-wide caches) go into cmake/lsan.supp, one "leak:<function or library>" line each with
  # its reason above it; leaks of our own are mended, never listed there.
  configure_file("${PROJECT_SOURCE_DIR}/cmake/sanitizer_env.cmake.in"
                 "${PROJECT_BINARY_DIR}/sanitizer_env.cmake" @ONLY)
  set_property(
    DIRECTORY "${PROJECT_SOURCE_DIR}"
    APPEND
    PROPERTY TEST_INCLUDE_FILES "${PROJECT_BINARY_DIR}/sanitizer_env.cmake")
endif()

# qm_lighten_sanitized_tests() Compiles the sources of every target that links GoogleTest (the test
# programs and their support libraries) at -Og instead of the tree's -O1. A test file is mostly
# expanded test macros and JSON built in place, and under both sanitizers g++ spends most of its
# time optimising that code: -Og compiles it in about two thirds of the time and keeps every check
# of both sanitizers. The libraries under test keep -O1, so the work the tests drive runs as fast as
# before. The test files are also compiled eight to a compiler run (a unity build): they include the
# same headers and instantiate the same GoogleTest and JSON templates, which one run then parses and
# compiles once instead of eight times (a third of the processor time of the files apart). A test
# file therefore keeps its helpers in a namespace named after the file, so that two files of one run
# can't clash. Called once, after every target is defined.
function(qm_lighten_sanitized_tests)
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(
      subdirs
      DIRECTORY "${dir}"
      PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(
      targets
      DIRECTORY "${dir}"
      PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      if(links MATCHES "GTest::")
        target_compile_options(${target} PRIVATE -Og)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      endif()
    endforeach()
  endwhile()
endfunction()
