cmake_minimum_required(VERSION 3.25)

# Checks that every folder of src/ reads only folders below it: run as
#   cmake -DSRC=<source>/src [-DBUILD=<build folder>] -P CheckLayers.cmake
# A file's folder is the first folder below src/ (ui/ folders and other subfolders such as
# device/gen1 count with their subsystem). The layers, lowest first; a folder may read a folder
# listed before it, never one after it. A strict order also rules out every cycle.
#
# Two passes. The first reads the #include "folder/..." lines of every file of src/, so a header no
# compiled file reads is checked too. The second, given a built BUILD folder, reads the compiler's
# own dependency records (Ninja's deps log, or the .d files of the Makefile generator): the headers
# each object file really read, whichever way it named them (a ../ path, a macro, <...>). It checks
# the layer order for every object built from src/, and two rules of the libraries:
#   - quillon_core (everything but the ui/ folders) reads no window header (src/*/ui/) and no Qt
#     Widgets or PrintSupport header;
#   - Pellion (src/reader/) reads nothing of the source tree but src/common/ and itself.
set(layers
    common      # header-only helpers
    platform    # stand-ins for the system services
    texts       # text table, error box, translated windows and the borrowed progress window
    datastore   # settings, index and account databases
    accounts    # lock tables and account/lock dialogs
    link        # serial link
    shell       # main window, passwords, options, printing
    maintenance # database maintenance
    reader      # the reader control (Pellion)
    cards       # card enrolment and drivers
    users       # user images, slots and door bits, Lock Data, Global Users, card assignment
    schedules
    eventlog
    features
    transfer    # the Communications window
    device      # the transfer device
    memtool
    upgrade
    app)

if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
    message(FATAL_ERROR "SRC must name the src folder")
endif()
cmake_path(ABSOLUTE_PATH SRC NORMALIZE)
string(REGEX REPLACE "/$" "" SRC "${SRC}")
cmake_path(GET SRC PARENT_PATH root)

# A path as a regular expression that matches it literally.
function(literal path outVar)
    string(REGEX REPLACE "([][+.*?()^$|\\\\{}])" "\\\\\\1" escaped "${path}")
    set(${outVar} "${escaped}" PARENT_SCOPE)
endfunction()
literal("${SRC}" srcRe)
literal("${root}" rootRe)

set(problems 0)
macro(problem text)
    message(SEND_ERROR "${text}")
    math(EXPR problems "${problems} + 1")
endmacro()

file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SRC}" "${SRC}/*")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${SRC}/${folder}" AND NOT folder IN_LIST layers)
        problem("src/${folder} has no place in the layer order")
    endif()
endforeach()

# ---- First pass: the #include lines -------------------------------------------------------------

file(GLOB_RECURSE sources RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp" "${SRC}/*.c")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" from "${source}")
    list(FIND layers "${from}" fromRank)
    if(fromRank LESS 0)
        continue()
    endif()
    file(STRINGS "${SRC}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z_]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z_]+)/.*" "\\1" to "${line}")
        list(FIND layers "${to}" toRank)
        if(toRank LESS 0 OR to STREQUAL from)
            continue()
        endif()
        if(toRank GREATER fromRank)
            string(STRIP "${line}" line)
            problem("src/${source}: ${line} reaches up from ${from} to ${to}")
        endif()
    endforeach()
endforeach()
list(LENGTH sources count)
set(summary "${count} files: every include reaches down the layer order")

# ---- Second pass: the headers the compiler read ---------------------------------------------------

# Judges one object file: its target, the source it was built from and every file it read (all
# absolute and normalised).
function(check_object target source deps)
    set(found 0)
    set(toldQt FALSE)
    set(fromRank -1)
    if(source MATCHES "^${srcRe}/([^/]+)/")
        set(from "${CMAKE_MATCH_1}")
        list(FIND layers "${from}" fromRank)
    endif()
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${root}" OUTPUT_VARIABLE shown)
    foreach(dep IN LISTS deps)
        if(dep MATCHES "^${srcRe}/([^/]+)/")
            set(to "${CMAKE_MATCH_1}")
            cmake_path(RELATIVE_PATH dep BASE_DIRECTORY "${root}" OUTPUT_VARIABLE read)
            if(fromRank GREATER_EQUAL 0)
                list(FIND layers "${to}" toRank)
                if(toRank GREATER fromRank)
                    message(SEND_ERROR "${shown} reads ${read}: ${from} reaches up to ${to}")
                    math(EXPR found "${found} + 1")
                endif()
            endif()
            if(target STREQUAL "quillon_core" AND dep MATCHES "^${srcRe}/[^/]+/ui/")
                message(SEND_ERROR "${shown} reads the window header ${read} (quillon_core)")
                math(EXPR found "${found} + 1")
            endif()
            if(target STREQUAL "Pellion" AND NOT to STREQUAL "common" AND NOT to STREQUAL "reader")
                message(SEND_ERROR "${shown} reads ${read}: Pellion reads only src/common/")
                math(EXPR found "${found} + 1")
            endif()
        elseif(target STREQUAL "quillon_core" AND dep MATCHES "/Qt(Widgets|PrintSupport)/"
               AND NOT toldQt)
            # One Qt window header pulls in dozens more: the first one read is told.
            message(SEND_ERROR "${shown} reads the Qt ${CMAKE_MATCH_1} header ${dep} (quillon_core)")
            math(EXPR found "${found} + 1")
            set(toldQt TRUE)
        elseif(target STREQUAL "Pellion" AND dep MATCHES "^${rootRe}/"
               AND NOT dep MATCHES "^${buildRe}/")
            cmake_path(RELATIVE_PATH dep BASE_DIRECTORY "${root}" OUTPUT_VARIABLE read)
            message(SEND_ERROR "${shown} reads ${read}: Pellion reads only src/common/")
            math(EXPR found "${found} + 1")
        endif()
    endforeach()
    set(objectProblems ${found} PARENT_SCOPE)
endfunction()

# The object's target from its path (.../CMakeFiles/<target>.dir/...), or empty.
function(target_of object outVar)
    if(object MATCHES "CMakeFiles/([^/]+)\\.dir/")
        set(${outVar} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        set(${outVar} "" PARENT_SCOPE)
    endif()
endfunction()

# Only the lines that can matter are kept: object lines, every source file (the first line under
# its object, wherever it lies: a source generated in a build folder outside the checkout too, or
# the first header read would be taken for the source), files of the source tree (relative to the
# build folder or absolute) and Qt's window headers. The bulk, system and Qt headers, goes early.
set(keep "^[^ \t]|^[ \t]+[^/ \t]|^[ \t]+${rootRe}/|\\.(c|cc|cpp|cxx)$|/QtWidgets/|/QtPrintSupport/")

if(BUILD)
    cmake_path(ABSOLUTE_PATH BUILD NORMALIZE)
    string(REGEX REPLACE "/$" "" BUILD "${BUILD}")
    literal("${BUILD}" buildRe)
    set(objects 0)
    if(EXISTS "${BUILD}/.ninja_deps")
        find_program(NINJA NAMES ninja ninja-build REQUIRED)
        set(listing "${BUILD}/CheckLayers-deps.txt")
        execute_process(COMMAND "${NINJA}" -C "${BUILD}" -t deps OUTPUT_FILE "${listing}"
                        RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "ninja -t deps failed (${rc})")
        endif()
        file(STRINGS "${listing}" lines REGEX "${keep}")
        file(REMOVE "${listing}")
        # "<object>: #deps n, ..." then one indented path a line, the source first.
        set(target "")
        set(source "")
        set(deps "")
        list(APPEND lines "END: #deps")
        foreach(line IN LISTS lines)
            if(line MATCHES "^([^ \t].*): #deps")
                set(next "${CMAKE_MATCH_1}")
                if(target AND source)
                    check_object("${target}" "${source}" "${deps}")
                    math(EXPR problems "${problems} + ${objectProblems}")
                    math(EXPR objects "${objects} + 1")
                endif()
                target_of("${next}" target)
                set(source "")
                set(deps "")
            elseif(target)
                string(STRIP "${line}" path)
                cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${BUILD}" NORMALIZE)
                if(NOT source)
                    set(source "${path}")
                else()
                    list(APPEND deps "${path}")
                endif()
            endif()
        endforeach()
    else()
        # The Makefile generator keeps the compiler's .d files beside the objects.
        file(GLOB_RECURSE depFiles "${BUILD}/*.o.d")
        foreach(depFile IN LISTS depFiles)
            target_of("${depFile}" target)
            if(NOT target)
                continue()
            endif()
            file(READ "${depFile}" text)
            string(REGEX REPLACE "\\\\\n" " " text "${text}")
            string(REGEX REPLACE "^[^:]*:[ \t]*" "" text "${text}")
            string(REGEX REPLACE "[ \t\n]+" ";" text "${text}")
            set(source "")
            set(deps "")
            foreach(path IN LISTS text)
                if(NOT path)
                    continue()
                endif()
                cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${BUILD}" NORMALIZE)
                if(NOT source)
                    set(source "${path}")
                elseif(path MATCHES "^${rootRe}/" OR path MATCHES "/Qt(Widgets|PrintSupport)/")
                    list(APPEND deps "${path}")
                endif()
            endforeach()
            if(source)
                check_object("${target}" "${source}" "${deps}")
                math(EXPR problems "${problems} + ${objectProblems}")
                math(EXPR objects "${objects} + 1")
            endif()
        endforeach()
    endif()
    if(objects EQUAL 0)
        message(FATAL_ERROR "${BUILD} holds no dependency records: build the project first")
    endif()
    string(APPEND summary "; ${objects} object files: every header read reaches down the layer "
                          "order, quillon_core reads no window header, Pellion only src/common/")
endif()

if(problems GREATER 0)
    message(FATAL_ERROR "${problems} read(s) against the layer order")
endif()
message(STATUS "${summary}")
