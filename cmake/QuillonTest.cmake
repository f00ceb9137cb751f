# add_quillon_test(name SOURCES ... [LIBS ...] [NEEDS_GUI] [SHIPPED_KEY_STRENGTH] [SHARDS n])
# One Qt Test executable per test class, run by CTest. Every test runs on the offscreen platform
# with its own temporary program and data folders (made by the test support library). Its keyed
# files are keyed at a low strength (tests/support/QuickKeys.cpp), but with SHIPPED_KEY_STRENGTH.
function(add_quillon_test name)
    cmake_parse_arguments(T "NEEDS_GUI;SHIPPED_KEY_STRENGTH" "SHARDS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    set(libs quillon_testsupport Qt6::Test ${T_LIBS})
    if(NOT T_SHIPPED_KEY_STRENGTH)
        list(APPEND libs quillon_testquickkeys)
    endif()
    if(T_NEEDS_GUI)
        list(APPEND libs quillon_ui)
    else()
        list(APPEND libs quillon_core)
    endif()
    target_link_libraries(${name} PRIVATE ${libs})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # A long program of independent cases may run as SHARDS tests side by side, each taking every
    # SHARDS-th case, so that no single test holds up a parallel run.
    set(tests ${name})
    if(T_SHARDS)
        set(tests)
        foreach(k RANGE 1 ${T_SHARDS})
            add_test(NAME ${name}_${k}of${T_SHARDS}
                     COMMAND ${CMAKE_COMMAND} -DBIN=$<TARGET_FILE:${name}> -DSHARD=${k}
                             -DSHARDS=${T_SHARDS} -P ${PROJECT_SOURCE_DIR}/cmake/RunTestShard.cmake)
            list(APPEND tests ${name}_${k}of${T_SHARDS})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLON_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                             TIMEOUT 300)
endfunction()
