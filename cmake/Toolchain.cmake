# Compiler settings and the layout of the build tree, which is that of an installation.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(QEL_SHARE_DIRECTORY ${PROJECT_BINARY_DIR}/share/qel)
# The headers of the message names, which merge_messages generates from the *.messages files.
set(QEL_MESSAGE_NAMES ${PROJECT_BINARY_DIR}/message_names)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")

# Records are bytes in shared memory that are read through several types, hence no strict aliasing.
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers -fno-strict-aliasing
                    -fno-semantic-interposition)
add_link_options(-Wl,--as-needed)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports overlaps inside std::string's own concatenation.
  add_compile_options(-Wno-restrict)
else()
  # Records are built field by field from flat lists (see qel/record_template.h), as GCC allows unasked.
  add_compile_options(-Wno-missing-braces)
  # Lock contracts are annotations (qel/lock_contracts.h) that clang checks.
  add_compile_options(-Wthread-safety)
endif()

set(QEL_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")
if(QEL_SANITIZE)
  add_compile_options(-fsanitize=${QEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QEL_SANITIZE})
endif()

# With clang: all code is instrumented for libFuzzer, and the fuzz targets are its programs. Their core
# memory marks what lies in no block (runtime/kernel/heap.cpp).
option(QEL_FUZZ "Build the fuzz targets for libFuzzer" OFF)
if(QEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_compile_definitions(QEL_POISON_CORE)
endif()

find_program(CCACHE ccache)
# A build without debug information writes no path into its objects: with paths hashed relative to the
# source tree, another checkout of the same sources (the checks', a second working tree) finds them cached.
option(QEL_CACHE_ACROSS_CHECKOUTS "Hash the paths under the source tree relative to it" OFF)
if(CCACHE AND QEL_CACHE_ACROSS_CHECKOUTS)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${CCACHE})
elseif(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()
find_program(MOLD mold)
if(MOLD)
  add_link_options(-fuse-ld=mold)
endif()

include_directories(${PROJECT_SOURCE_DIR}/include ${QEL_MESSAGE_NAMES} ${PROJECT_SOURCE_DIR})

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
enable_testing()
include(GoogleTest)
