cmake_minimum_required(VERSION 3.25)

# Configures the layer tests with the Unix Makefiles generator and runs their check there:
#   cmake -DLAYERS=<tests/layers> -DWORK=<scratch folder> -P RunUnderMakefiles.cmake
foreach(var LAYERS WORK)
    if(NOT ${var})
        message(FATAL_ERROR "${var} must be given")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
cmake_path(GET CMAKE_COMMAND PARENT_PATH bin)
find_program(CTEST NAMES ctest HINTS "${bin}" REQUIRED)
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${WORK}"
                        -G "Unix Makefiles" "-DLAYERS=${LAYERS}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring with Unix Makefiles failed (${rc}):\n${out}")
endif()
execute_process(COMMAND "${CTEST}" --test-dir "${WORK}" --output-on-failure
                        -R "^layer_check_any_build_folder$"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "100% tests passed")
    message(FATAL_ERROR "the layer check under Unix Makefiles failed (${rc}):\n${out}")
endif()
message(STATUS "the layer check passes under Unix Makefiles")
