# One library target per module folder. Sources are found by glob (CONFIGURE_DEPENDS re-runs the
# glob on every build), so adding a file never needs a CMakeLists edit. Tests live in <module>/tests,
# fuzz targets in <module>/fuzz; neither is part of the library.

function(corvane_module name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    target_compile_features(${name} PUBLIC cxx_std_20)
endfunction()

# The module's GoogleTest executable, <name>Tests, from every .cpp under <module>/tests.
# Tests run with the module folder's tests/ as working directory so fixtures are found by
# relative path; CORVANE_SOURCE_DIR and CORVANE_CORPUS_DIR are also defined for them.
function(corvane_module_tests name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    if(NOT CORVANE_BUILD_TESTS)
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${name}Tests ${sources})
    target_link_libraries(${name}Tests PRIVATE ${name} ${ARG_DEPENDS} GTest::gtest GTest::gmock
        GTest::gtest_main)
    target_compile_definitions(${name}Tests PRIVATE
        CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        CORVANE_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/testdata"
        CORVANE_CORPUS_DIR="${CORVANE_CORPUS_DIR}")
    gtest_discover_tests(${name}Tests
        WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/tests"
        DISCOVERY_TIMEOUT 60)
endfunction()

# Fuzz targets: every <module>/fuzz/<Target>Fuzz.cpp defines LLVMFuzzerTestOneInput. With
# CORVANE_BUILD_FUZZERS (the `fuzz` preset, clang) each becomes a libFuzzer executable; otherwise,
# when tests are built, each becomes <Target>FuzzReplay, a CTest test that runs the target over its
# seed corpus in <module>/fuzz/corpus/<Target>/.
function(corvane_module_fuzzers name)
    file(GLOB targets CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*Fuzz.cpp")
    foreach(source IN LISTS targets)
        get_filename_component(target "${source}" NAME_WE)
        string(REGEX REPLACE "Fuzz$" "" corpusName "${target}")
        set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${corpusName}")
        if(CORVANE_BUILD_FUZZERS)
            add_executable(${target} "${source}")
            target_link_libraries(${target} PRIVATE ${name})
            target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        elseif(CORVANE_BUILD_TESTS)
            add_executable(${target}Replay "${source}" "${PROJECT_SOURCE_DIR}/cmake/FuzzReplayMain.cpp")
            target_link_libraries(${target}Replay PRIVATE ${name})
            add_test(NAME ${target}Replay COMMAND ${target}Replay "${corpus}")
        endif()
    endforeach()
endfunction()
