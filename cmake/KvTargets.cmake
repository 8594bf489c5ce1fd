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

set(KV_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

if(KV_SANITIZE)
  string(REPLACE ";" "," _kv_san "${KV_SANITIZE}")
  add_compile_options(-fsanitize=${_kv_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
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

# kv_test(<name> DEPS <targets>...)
# One GoogleTest executable from tests/<name>/**.cpp, registered with CTest.
function(kv_test name)
  cmake_parse_arguments(KV "" "" "DEPS" ${ARGN})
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
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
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
