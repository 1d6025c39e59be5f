# Writes `content` to the generated source `path` only when it differs from what the file holds,
# so that configuring again rebuilds nothing.
function(corvane_write_if_changed path content)
    set(old "")
    if(EXISTS "${path}")
        file(READ "${path}" old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE "${path}" "${content}")
    endif()
endfunction()

# Adds `sources` to `target` compiled in batches of SIZE files (a unity build), except those
# listed after ALONE, which compile on their own. Each batch is a file written into the build
# folder that includes its sources by their path from the source root, which is on every
# target's include path. (CMake's own unity files include by absolute path, so they differ between two
# checkouts and a compiler cache can never share them; these read the same in every checkout,
# and with CCACHE_BASEDIR set to the checkout or a folder above it, the cache serves one
# checkout's batches to another.) A batch file is rewritten only when its list of sources changes, so
# configuring again rebuilds nothing.
function(corvane_add_batched_sources target)
    cmake_parse_arguments(ARG "" "SIZE" "SOURCES;ALONE" ${ARGN})
    if(NOT ARG_SIZE GREATER 0)
        message(FATAL_ERROR "corvane_add_batched_sources(${target}): SIZE must be a positive number")
    endif()
    set(batched "")
    foreach(source IN LISTS ARG_SOURCES)
        if(source IN_LIST ARG_ALONE)
            target_sources(${target} PRIVATE "${source}")
        else()
            list(APPEND batched "${source}")
        endif()
    endforeach()
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}Batches")
    set(written "")
    list(LENGTH batched total)
    set(first 0)
    while(first LESS total)
        math(EXPR last "${first} + ${ARG_SIZE} - 1")
        if(last GREATER_EQUAL total)
            math(EXPR last "${total} - 1")
        endif()
        set(content "")
        foreach(index RANGE ${first} ${last})
            list(GET batched ${index} source)
            file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
            string(APPEND content "#include \"${relative}\"\n")
        endforeach()
        math(EXPR number "${first} / ${ARG_SIZE}")
        set(batch "${folder}/batch${number}.cpp")
        corvane_write_if_changed("${batch}" "${content}")
        list(APPEND written "${batch}")
        math(EXPR first "${last} + 1")
    endwhile()
    # A shorter list leaves batches of the longer one behind; they are no longer built.
    file(GLOB stale "${folder}/batch*.cpp")
    if(written)
        list(REMOVE_ITEM stale ${written})
        target_sources(${target} PRIVATE ${written})
    endif()
    if(stale)
        file(REMOVE ${stale})
    endif()
endfunction()

# One library target per module folder. Sources are found by glob (CONFIGURE_DEPENDS re-runs the
# glob on every build), so adding a file never needs a CMakeLists edit. Tests live in <module>/tests,
# fuzz targets in <module>/fuzz; neither is part of the library. Paths named in EXCLUDING, relative
# to the module folder (a sub-folder that is a module of its own, a program's main file), are left
# out too.
#
# Library files compile in batches of CORVANE_LIBRARY_BATCH_SIZE (a unity build), for the same
# reason as the tests below: most of each file's compile time is the shared headers and the
# templates every file instantiates. Names at file scope, anonymous namespaces included, must
# therefore differ between the module's files. -DCORVANE_UNITY_LIBRARIES=OFF compiles every file
# on its own.
function(corvane_module name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDING" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
    foreach(path IN LISTS ARG_EXCLUDING)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${path}(/|$)")
    endforeach()
    add_library(${name} STATIC)
    if(CORVANE_UNITY_LIBRARIES)
        corvane_add_batched_sources(${name} SOURCES ${sources} SIZE ${CORVANE_LIBRARY_BATCH_SIZE})
        # In a batch every file but the first reads to GCC like a header, so a class defined in
        # one with a member of a file-local type would be reported as if the header leaked it.
        target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    else()
        target_sources(${name} PRIVATE ${sources})
    endif()
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    target_compile_features(${name} PUBLIC cxx_std_20)
endfunction()

# Keeps, of the test files in the list named `var`, those with a test whose name says it runs on
# several threads (the names the `tsan` test preset selects), and the support files that define no
# test. A ThreadSanitizer build then compiles only what it runs.
function(corvane_keep_thread_tests var)
    set(kept "")
    foreach(source IN LISTS ${var})
        file(READ "${source}" text)
        string(REGEX MATCH "\n(TYPED_)?TEST(_F|_P)?\\(" anyTest "\n${text}")
        string(REGEX MATCH "\n(TYPED_)?TEST(_F|_P)?\\([^)]*(Concurrent|Thread|Parallel)"
            threadTest "\n${text}")
        if(threadTest OR NOT anyTest)
            list(APPEND kept "${source}")
        endif()
    endforeach()
    set(${var} "${kept}" PARENT_SCOPE)
endfunction()

# The module's GoogleTest executable, <name>Tests, from every .cpp under <module>/tests.
# Tests run with the module folder's tests/ as working directory so fixtures are found by
# relative path; the source, fixture and corpus folders are also compiled into one generated file
# (see TestData.h), which keeps the absolute paths of this checkout out of every other compile line.
#
# Test files compile in batches of CORVANE_TEST_BATCH_SIZE (a unity build): each includes the model
# headers, whose parsing and inline code cost several times the test code itself, and instantiates
# the same GoogleTest and standard templates, so a batch compiles in a fraction of the time of its
# files one by one. The saving keeps growing well past eight files: four batches of eight merged
# into one compile in half their CPU time, which is what a cold build on two cores waits for.
# Files in one batch share one translation unit, so
# names at file scope, anonymous namespaces included, must differ from those of the module's other
# test files. A file that cannot join a batch can be listed after COMPILED_ALONE (relative to
# tests/) to compile on its own, with the reason beside it; none is today.
# -DCORVANE_UNITY_TESTS=OFF compiles every test file on its own. CORVANE_TEST_COMPILE_OPTIONS
# adds options to the test programs alone (see the sanitize preset).
function(corvane_module_tests name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;COMPILED_ALONE" ${ARGN})
    if(NOT CORVANE_BUILD_TESTS)
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(CORVANE_THREAD_TESTS_ONLY)
        corvane_keep_thread_tests(sources)
    endif()
    if(NOT sources)
        return()
    endif()
    set(TEST_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
    set(TEST_TESTDATA_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests/testdata")
    set(TEST_CORPUS_DIR "${CORVANE_CORPUS_DIR}")
    set(paths "${CMAKE_CURRENT_BINARY_DIR}/${name}TestPaths.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/TestPaths.cpp.in" "${paths}" @ONLY)
    add_executable(${name}Tests "${paths}")
    target_link_libraries(${name}Tests PRIVATE ${name} ${ARG_DEPENDS} GTest::gtest GTest::gmock
        GTest::gtest_main)
    # The presets use these where the libraries are what is measured and checked: the ci preset
    # compiles the tests at -O1 (the libraries and benchmarks stay at -O2), and the sanitize
    # preset leaves out, in the tests alone, UndefinedBehaviorSanitizer's null and alignment
    # checks and AddressSanitizer's poisoning of locals whose scope has ended, which cost much of
    # their compile time (a test function holds hundreds of scoped temporaries). The libraries
    # keep every check, and a null dereference anywhere still faults under AddressSanitizer.
    target_compile_options(${name}Tests PRIVATE ${CORVANE_TEST_COMPILE_OPTIONS})
    if(CORVANE_UNITY_TESTS)
        list(TRANSFORM ARG_COMPILED_ALONE PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/tests/")
        corvane_add_batched_sources(${name}Tests SOURCES ${sources} ALONE ${ARG_COMPILED_ALONE}
            SIZE ${CORVANE_TEST_BATCH_SIZE})
        # GCC inlines across a batch's tests and then reports std::optional members as maybe
        # uninitialized where they are not; the library's own files keep the warning.
        target_compile_options(${name}Tests PRIVATE
            $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
    else()
        target_sources(${name}Tests PRIVATE ${sources})
    endif()
    if(CORVANE_TESTS_PER_SUITE)
        corvane_add_suite_tests(${name}Tests "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    else()
        gtest_discover_tests(${name}Tests
            WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/tests"
            DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# One CTest test per GoogleTest suite of <target>, found after each build by
# CorvaneSuiteTests.cmake, leaving out the tests that CORVANE_TESTS_LEFT_OUT matches. Until the
# program is built, a test of that name fails and says so.
function(corvane_add_suite_tests target workingDirectory)
    set(suitesFile "${CMAKE_CURRENT_BINARY_DIR}/${target}Suites.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=$<TARGET_FILE:${target}>"
            "-DWORKING_DIRECTORY=${workingDirectory}" "-DOUTPUT=${suitesFile}"
            "-DLEFT_OUT=${CORVANE_TESTS_LEFT_OUT}" -DTIMEOUT=60
            -P "${PROJECT_SOURCE_DIR}/cmake/CorvaneSuiteTests.cmake"
        VERBATIM)
    set(includeFile "${CMAKE_CURRENT_BINARY_DIR}/${target}SuitesInclude.cmake")
    file(WRITE "${includeFile}"
        "if(EXISTS [==[${suitesFile}]==])\n"
        "    include([==[${suitesFile}]==])\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${includeFile}")
endfunction()

# Fuzz targets: every <module>/fuzz/<Target>Fuzz.cpp defines LLVMFuzzerTestOneInput. With
# CORVANE_BUILD_FUZZERS (the `fuzz` preset, clang) each becomes a libFuzzer executable; otherwise,
# when tests are built, each becomes <Target>FuzzReplay, a CTest test that runs the target over its
# seed corpus in <module>/fuzz/corpus/<Target>/. The replays of a module share one program,
# <module>FuzzReplay, compiled from one generated file that includes every target with its entry
# point renamed, since each target alone costs a compile of the model headers and a link; names
# at file scope must therefore differ between a module's fuzz targets, as between its tests.
function(corvane_module_fuzzers name)
    file(GLOB targets CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*Fuzz.cpp")
    if(NOT targets)
        return()
    endif()
    if(CORVANE_BUILD_FUZZERS)
        foreach(source IN LISTS targets)
            get_filename_component(target "${source}" NAME_WE)
            add_executable(${target} "${source}")
            target_link_libraries(${target} PRIVATE ${name})
            target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        endforeach()
        return()
    endif()
    if(NOT CORVANE_BUILD_TESTS OR CORVANE_THREAD_TESTS_ONLY)
        return()
    endif()
    set(content "// Every fuzz target of ${name}, each entry point renamed, and their table.\n")
    set(table "")
    foreach(source IN LISTS targets)
        get_filename_component(target "${source}" NAME_WE)
        string(REGEX REPLACE "Fuzz$" "" corpusName "${target}")
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
        string(APPEND content "#define LLVMFuzzerTestOneInput corvaneFuzz${corpusName}\n"
            "#include \"${relative}\"\n#undef LLVMFuzzerTestOneInput\n")
        string(APPEND table "    {\"${corpusName}\", corvaneFuzz${corpusName}},\n")
        add_test(NAME ${target}Replay COMMAND ${name}FuzzReplay ${corpusName}
            "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${corpusName}")
    endforeach()
    string(APPEND content "\n#include \"cmake/FuzzReplayTargets.h\"\n\n"
        "const CorvaneFuzzTarget corvaneFuzzTargets[] = {\n${table}    {nullptr, nullptr}};\n")
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/${name}FuzzReplay.cpp")
    corvane_write_if_changed("${generated}" "${content}")
    # The replay main is the same for every module, so it compiles once.
    if(NOT TARGET CorvaneFuzzReplayMain)
        add_library(CorvaneFuzzReplayMain OBJECT "${PROJECT_SOURCE_DIR}/cmake/FuzzReplayMain.cpp")
        target_include_directories(CorvaneFuzzReplayMain PRIVATE "${PROJECT_SOURCE_DIR}")
    endif()
    add_executable(${name}FuzzReplay "${generated}")
    target_link_libraries(${name}FuzzReplay PRIVATE ${name} CorvaneFuzzReplayMain)
endfunction()
