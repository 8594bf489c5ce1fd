# Helpers that keep each folder's CMakeLists.txt to a line or two.

include(${CMAKE_CURRENT_LIST_DIR}/KvResources.cmake)

# ccache, when installed, with paths taken relative to the source tree so that
# a fresh clone elsewhere reuses what an earlier build compiled.
find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=30G
      CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime,time_macros ${KV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
# __FILE__ (test macros, assertions) names files relative to the source tree,
# so the same source compiles to the same object in any clone.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# mold links the large test executables in a fraction of the default linker's
# time; the build falls back to the default where it is not installed.
find_program(KV_MOLD mold)
if(KV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

set(KV_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

if(KV_SANITIZE)
  string(REPLACE ";" "," _kv_san "${KV_SANITIZE}")
  add_compile_options(-fsanitize=${_kv_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_kv_san})
endif()

# kv_library(<name> [DEPS <public targets>...] [PRIVATE_DEPS <targets>...] [PCH <headers>...])
# One static library from every .cpp below the calling folder. Sources in a
# folder named "cxx17" are left out: they form their own C++17 target.
function(kv_library name)
  cmake_parse_arguments(KV "" "" "DEPS;PRIVATE_DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources EXCLUDE REGEX "/cxx17/")
  # A folder without code yet, or one whose lower layers have none, adds nothing.
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    return()
  endif()
  foreach(dep ${KV_DEPS})
    if(NOT TARGET ${dep})
      message(STATUS "${name}: skipped until ${dep} exists")
      return()
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${KV_DEPS} Threads::Threads)
  if(KV_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${KV_PRIVATE_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  if(KV_PCH)
    target_precompile_headers(${name} PRIVATE ${KV_PCH})
  endif()
endfunction()

# How many processes each test executable's tests are spread over. A test
# executable takes a second or more to start (more under the sanitizers), so
# its tests share a few processes instead of paying that once per test; more
# shards than cores would only pay it again.
cmake_host_system_information(RESULT _kv_cores QUERY NUMBER_OF_LOGICAL_CORES)
if(_kv_cores GREATER 8)
  set(_kv_cores 8)
endif()
set(KV_TEST_SHARDS ${_kv_cores} CACHE STRING "Processes each large test executable is split into")

# kv_test(<name> DEPS <targets>... [SHARDS <n>] [ALONE <gtest pattern>...])
# One GoogleTest executable from tests/<name>/**.cpp, registered with CTest as
# <name>.<i>of<n>: GoogleTest's own sharding runs every test exactly once
# across the n processes. A failing or crashing test names itself in its
# process's output, which ctest shows on failure. Each ALONE pattern ("Suite.*") is taken
# out of the shards into an entry of its own, labelled "alone" and run while
# no other test runs: tests that measure time or hold what one process may
# hold once.
function(kv_test name)
  cmake_parse_arguments(KV "" "SHARDS" "DEPS;ALONE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
  if(NOT sources)
    return()
  endif()
  foreach(dep ${KV_DEPS})
    if(NOT TARGET ${dep})
      message(STATUS "${name}_tests: skipped until ${dep} exists")
      return()
    endif()
  endforeach()
  add_executable(${name}_tests ${sources})
  target_compile_options(${name}_tests PRIVATE ${KV_WARNINGS})
  target_link_libraries(${name}_tests PRIVATE ${KV_DEPS} kv_testmain GTest::gtest GTest::gmock)
  set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)

  set(shards ${KV_TEST_SHARDS})
  if(KV_SHARDS AND KV_SHARDS LESS shards)
    set(shards ${KV_SHARDS})
  endif()
  set(results "${CMAKE_BINARY_DIR}/test-results")
  set(exclude "*")
  if(KV_ALONE)
    string(REPLACE ";" ":" exclude "-${KV_ALONE}")
  endif()
  # Until ctest has timed a run, the executables with the most test sources
  # start first, so that the longest shards do not trail at the end.
  list(LENGTH sources cost)
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    set(test "${name}.${i}of${shards}")
    add_test(NAME ${test} COMMAND ${name}_tests "--gtest_filter=${exclude}"
             "--gtest_output=xml:${results}/${test}.xml")
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
      LABELS "${name}" TIMEOUT 1800 COST ${cost})
  endforeach()
  foreach(pattern ${KV_ALONE})
    string(REGEX REPLACE "[^A-Za-z0-9_]+" "_" tag "${pattern}")
    string(REGEX REPLACE "_$" "" tag "${tag}")
    set(test "${name}.alone.${tag}")
    add_test(NAME ${test} COMMAND ${name}_tests "--gtest_filter=${pattern}"
             "--gtest_output=xml:${results}/${test}.xml")
    set_tests_properties(${test} PROPERTIES LABELS "${name};alone" RUN_SERIAL ON TIMEOUT 1800)
  endforeach()
endfunction()

# kv_bench(<name> DEPS <targets>...)
# One Google Benchmark executable from bench/<name>/**.cpp; built, never run by CI.
function(kv_bench name)
  cmake_parse_arguments(KV "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  foreach(dep ${KV_DEPS})
    if(NOT TARGET ${dep})
      return()
    endif()
  endforeach()
  add_executable(bench_${name} ${sources})
  target_compile_options(bench_${name} PRIVATE ${KV_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE ${KV_DEPS} benchmark::benchmark_main)
endfunction()
