cmake_minimum_required(VERSION 3.25)

# Checks that every folder of src/ includes only folders below it: run as
#   cmake -DSRC=<source>/src -P CheckLayers.cmake
# A file's folder is the first folder below src/ (ui/ folders count with their subsystem). The
# layers, lowest first; a folder may include a folder listed before it, never one after it. A
# strict order also rules out every cycle.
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

set(problems 0)
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SRC}" "${SRC}/*")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${SRC}/${folder}" AND NOT folder IN_LIST layers)
        message(SEND_ERROR "src/${folder} has no place in the layer order")
        math(EXPR problems "${problems} + 1")
    endif()
endforeach()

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
            message(SEND_ERROR "src/${source}: ${line} reaches up from ${from} to ${to}")
            math(EXPR problems "${problems} + 1")
        endif()
    endforeach()
endforeach()

if(problems GREATER 0)
    message(FATAL_ERROR "${problems} include(s) against the layer order")
endif()
list(LENGTH sources count)
message(STATUS "${count} files: every include reaches down the layer order")
