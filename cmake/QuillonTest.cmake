# add_quillon_test(name SOURCES ... [LIBS ...] [NEEDS_GUI])
# One Qt Test executable per test class, run by CTest. Every test runs on the offscreen platform
# with its own temporary program and data folders (made by the test support library).
function(add_quillon_test name)
    cmake_parse_arguments(T "NEEDS_GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    set(libs quillon_testsupport Qt6::Test ${T_LIBS})
    if(T_NEEDS_GUI)
        list(APPEND libs quillon_ui)
    else()
        list(APPEND libs quillon_core)
    endif()
    target_link_libraries(${name} PRIVATE ${libs})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLON_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                            TIMEOUT 300)
endfunction()
