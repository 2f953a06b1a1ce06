# Libraries come from Debian packages; setup.sh installs them.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# nlohmann-json is header-only. The cross compiler must not search /usr/include as a whole, so it
# gets a folder that holds only a link to the nlohmann headers.
find_path(NLOHMANN_JSON_HEADER_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CORVANE_SYSDEPS_INCLUDE ${CMAKE_BINARY_DIR}/sysdeps/include)
file(MAKE_DIRECTORY ${CORVANE_SYSDEPS_INCLUDE})
file(CREATE_LINK ${NLOHMANN_JSON_HEADER_DIR}/nlohmann ${CORVANE_SYSDEPS_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${CORVANE_SYSDEPS_INCLUDE})

# GoogleTest from Debian's sources, built for the target at hand.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# g++ 12 reports a false -Wrestrict inside GoogleTest's own sources (a std::string insert).
target_compile_options(gtest PRIVATE -Wno-restrict)

if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
    pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
endif()
