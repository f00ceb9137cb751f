cmake_minimum_required(VERSION 3.25)

# Runs cmake/CheckLayers.cmake on a small project whose build folder lies outside it:
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> [-DNINJA=<ninja>] -P AnyBuildFolder.cmake
# The project's quillon_core is built from src/platform/Low.cpp and from a source that the build
# writes into its own folder and that reads src/platform/ and src/texts/. That source is no part of
# any layer, so its reads reach up nowhere; once it also reads a window header (src/texts/ui/), the
# check must find that read of quillon_core. Both with Ninja's records and with the Makefile
# generator's.

foreach(var CHECK WORK)
    if(NOT ${var})
        message(FATAL_ERROR "${var} must be given")
    endif()
endforeach()

set(project "${WORK}/project")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${project}/src/platform/Low.h" "#pragma once\ninline int low() { return 1; }\n")
file(WRITE "${project}/src/platform/Low.cpp"
     "#include \"platform/Low.h\"\nint lowAgain() { return low(); }\n")
file(WRITE "${project}/src/texts/High.h"
     "#pragma once\n#include \"platform/Low.h\"\ninline int high() { return low() + 1; }\n")
file(WRITE "${project}/src/texts/ui/Window.h" "#pragma once\ninline int window() { return 3; }\n")
file(WRITE "${project}/CMakeLists.txt" [=[
cmake_minimum_required(VERSION 3.25)
project(layers CXX)
option(READ_WINDOW "the generated source also reads a window header" OFF)
set(text "#include \"platform/Low.h\"\n#include \"texts/High.h\"\n")
if(READ_WINDOW)
    string(APPEND text "#include \"texts/ui/Window.h\"\n")
endif()
string(APPEND text "int generated() { return high(); }\n")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/generated.cpp" CONTENT "${text}")
add_library(quillon_core STATIC src/platform/Low.cpp
                                "${CMAKE_BINARY_DIR}/generated/generated.cpp")
target_include_directories(quillon_core PRIVATE src)
]=])

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
    endif()
endfunction()

# Returns the check's exit code and its messages.
function(check build rcVar outVar)
    set(ninjaArg "")
    if(NINJA)
        set(ninjaArg "-DNINJA=${NINJA}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DSRC=${project}/src" "-DBUILD=${build}"
                            ${ninjaArg} -P "${CHECK}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(${rcVar} "${rc}" PARENT_SCOPE)
    set(${outVar} "${out}" PARENT_SCOPE)
endfunction()

set(generators "Unix Makefiles")
if(NOT NINJA)
    find_program(NINJA NAMES ninja ninja-build)
endif()
if(NINJA)
    list(APPEND generators Ninja)
endif()

foreach(generator IN LISTS generators)
    string(REPLACE " " "-" name "${generator}")
    set(build "${WORK}/build-${name}")
    set(makeArg "")
    if(generator STREQUAL "Ninja")
        set(makeArg "-DCMAKE_MAKE_PROGRAM=${NINJA}")
    endif()
    run("configuring with ${generator}" "${CMAKE_COMMAND}" -S "${project}" -B "${build}"
        -G "${generator}" ${makeArg} -DREAD_WINDOW=OFF)
    run("building with ${generator}" "${CMAKE_COMMAND}" --build "${build}")
    check("${build}" rc out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${generator}: a right project is refused:\n${out}")
    endif()
    if(NOT out MATCHES "2 object files")
        message(FATAL_ERROR "${generator}: not both object files were checked:\n${out}")
    endif()

    run("configuring with ${generator}" "${CMAKE_COMMAND}" -S "${project}" -B "${build}"
        -DREAD_WINDOW=ON)
    run("building with ${generator}" "${CMAKE_COMMAND}" --build "${build}")
    check("${build}" rc out)
    if(rc EQUAL 0 OR NOT out MATCHES "generated\\.cpp reads the window header")
        message(FATAL_ERROR "${generator}: the window header read by the generated source of "
                            "quillon_core was not found (${rc}):\n${out}")
    endif()
    if(out MATCHES "reaches up")
        message(FATAL_ERROR "${generator}: a read was taken for a reach up:\n${out}")
    endif()
    message(STATUS "${generator}: right for a build folder outside the project")
endforeach()
