# The build tree holds a ready toolkit folder with the installed layout.
set(PELMORA_TOOLCHAIN_DIR ${CMAKE_BINARY_DIR}/Toolchain)
set(PELMORA_IDE_DIR ${CMAKE_BINARY_DIR}/IDE)
set(PELMORA_SONAVETH_DIR ${CMAKE_BINARY_DIR}/Sonaveth/bin)
set(PELMORA_EXAMPLES_DIR "${CMAKE_BINARY_DIR}/Pelmora Examples")

# The target pelmora_toolkit builds the whole toolkit folder, IDE included, and
# no test: every part that the install copies is one of its dependencies.
add_custom_target(pelmora_toolkit)
function(pelmora_toolkit_part target)
  add_dependencies(pelmora_toolkit ${target})
endfunction()

# Gives a program or shared library its version record: an ELF note that
# names the product and file and holds the toolkit's version, read by the
# IDE without running the file.
#   pelmora_version_record(target "File description")
function(pelmora_version_record target description)
  get_target_property(file_name ${target} OUTPUT_NAME)
  if(NOT file_name)
    set(file_name ${target})
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY")
    set(file_name "lib${file_name}.so")
  endif()
  set(PELMORA_VERSION_FILE_NAME ${file_name})
  set(PELMORA_VERSION_INTERNAL_NAME ${target})
  set(PELMORA_VERSION_DESCRIPTION ${description})
  set(record ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.c)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_record.c.in ${record} @ONLY)
  target_sources(${target} PRIVATE ${record})
endfunction()

# The toolchain's programs and libraries each carry their own copy of the C++
# run-time library, hidden inside: a build starts Keelo with three of them,
# and loading and binding the shared C++ library is a good part of that start.
# Only the exported C functions cross between them. The sanitizers need the
# shared run-time.
include(CheckLinkerFlag)
check_linker_flag(CXX "-static-libstdc++;-static-libgcc" PELMORA_HAS_STATIC_CXX_RUNTIME)
function(pelmora_own_cxx_runtime target)
  if(PELMORA_SANITIZE OR NOT PELMORA_HAS_STATIC_CXX_RUNTIME)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/own_cxx_runtime.cpp)
  endif()
endfunction()

# Places a program or shared library of the toolkit in Toolchain/ (and installs
# it there) with its version record.
function(pelmora_toolchain_target target description)
  pelmora_version_record(${target} "${description}")
  pelmora_own_cxx_runtime(${target})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PELMORA_TOOLCHAIN_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${PELMORA_TOOLCHAIN_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target}
    RUNTIME DESTINATION Toolchain
    LIBRARY DESTINATION Toolchain)
  pelmora_toolkit_part(${target})
endfunction()

# A library of the toolkit compiled once and linked twice: the shared library
# in Toolchain/ that the driver loads, and a static library that the tests
# link to reach the internals. Makes <prefix>_objects (the objects, with the
# project root on the include path), <prefix>_core (static) and <name>
# (shared, with its version record).
#   pelmora_toolchain_library(Name PREFIX name DESCRIPTION "..." SOURCES a.cpp [LIBS lib1])
function(pelmora_toolchain_library name)
  cmake_parse_arguments(L "" "PREFIX;DESCRIPTION" "SOURCES;LIBS" ${ARGN})
  add_library(${L_PREFIX}_objects OBJECT ${L_SOURCES})
  target_include_directories(${L_PREFIX}_objects PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${L_PREFIX}_objects PUBLIC ${L_LIBS})

  add_library(${L_PREFIX}_core STATIC $<TARGET_OBJECTS:${L_PREFIX}_objects>)
  target_link_libraries(${L_PREFIX}_core PUBLIC ${L_PREFIX}_objects)

  add_library(${name} SHARED $<TARGET_OBJECTS:${L_PREFIX}_objects>)
  target_link_libraries(${name} PRIVATE ${L_LIBS})
  pelmora_toolchain_target(${name} "${L_DESCRIPTION}")
endfunction()

# A static library of the folder's .cpp files (all but those named after
# EXCEPT), with the project root on the include path of its users.
#   pelmora_folder_library(name [EXCEPT main.cpp] [LIBS lib1 lib2])
function(pelmora_folder_library name)
  cmake_parse_arguments(L "" "" "EXCEPT;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file IN LISTS L_EXCEPT)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# Every test command runs through this launcher, which gives it a private,
# empty TMPDIR and HOME and removes them afterwards.
set(PELMORA_TEST_WORLD ${CMAKE_CURRENT_LIST_DIR}/private_test_world.sh)

# Makes CTest (and the listing of a GoogleTest program's cases) start the
# target's test commands through the launcher.
function(pelmora_run_tests_in_private_world target)
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
    set_target_properties(${target} PROPERTIES TEST_LAUNCHER ${PELMORA_TEST_WORLD})
  else()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PELMORA_TEST_WORLD})
  endif()
endfunction()

# Adds a GoogleTest program built from the given sources, registered with CTest.
#   pelmora_add_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(pelmora_add_test name)
  if(NOT PELMORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pelmora_test_support GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    PELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    PELMORA_TOOLCHAIN_DIR="${PELMORA_TOOLCHAIN_DIR}")
  pelmora_run_tests_in_private_world(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# Adds a libFuzzer target (clang only; with another compiler it warns and adds
# nothing). The library sources are compiled once more, instrumented for
# coverage and checked by AddressSanitizer and UBSan (every UBSan report stops
# the run); the harness itself gets no coverage instrumentation, so that its
# own string searches do not feed their texts to the mutator. The program goes
# to fuzz/ in the build folder.
#   pelmora_add_fuzzer(name HARNESS harness.cpp SOURCES a.cpp b.cpp [LIBS lib1 lib2])
function(pelmora_add_fuzzer name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "PELMORA_FUZZ needs clang (libFuzzer): ${name} is not built")
    return()
  endif()
  cmake_parse_arguments(F "" "HARNESS" "SOURCES;LIBS" ${ARGN})
  set(flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_library(${name}_objects OBJECT ${F_SOURCES})
  target_include_directories(${name}_objects PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_objects PUBLIC ${F_LIBS})
  target_compile_options(${name}_objects PRIVATE ${flags} -fsanitize=fuzzer-no-link)
  add_executable(${name} ${F_HARNESS})
  target_link_libraries(${name} PRIVATE ${name}_objects)
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE ${flags} -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
