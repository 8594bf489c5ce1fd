# Every dependency comes from Debian's packages (see build.sh).
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Network)
find_package(Boost 1.74 REQUIRED COMPONENTS system)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(TBB REQUIRED)
if(KV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# QuantLib serves only as an independent oracle in tests and benchmarks.
find_library(QUANTLIB_LIBRARY NAMES QuantLib)
find_path(QUANTLIB_INCLUDE_DIR ql/quantlib.hpp)
if(QUANTLIB_LIBRARY AND QUANTLIB_INCLUDE_DIR AND NOT TARGET QuantLib::QuantLib)
  add_library(QuantLib::QuantLib UNKNOWN IMPORTED)
  set_target_properties(QuantLib::QuantLib PROPERTIES
    IMPORTED_LOCATION "${QUANTLIB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${QUANTLIB_INCLUDE_DIR}")
endif()
