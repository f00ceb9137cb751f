cmake_minimum_required(VERSION 3.25)

# Checks that no shipped binary links a setter that only tests may call (src/platform/TestSeams.cpp:
# the flushes to disk, the key strength, the watch on key derivations): run as
#   cmake -DNM=<nm> -DCORE=<binaries|...> -DOTHERS=<binaries|...> -P CheckShippedSeams.cmake
# The setters live in an object file of their own in quillon_core, which a program links only when
# something in it calls one of them: a program that holds one may have its flushes or its key
# strength changed as it runs. CORE names the binaries built on quillon_core (the main and the
# upgrade program, and a test program that must see the shipped settings), which must hold the
# library's flush code (so that a binary without symbols cannot pass unseen); OTHERS the rest (the
# reader library, the shipped card driver, the simulators).

set(seams "platform::setFlushesToDisk(bool)" "platform::setKeyRounds(int)"
          "platform::setKeyDerivationWatch(void (*)())")
set(present "platform::flushToDisk(int)")

if(NOT NM)
    message(FATAL_ERROR "NM must name the nm program")
endif()
string(REPLACE "|" ";" core "${CORE}")
string(REPLACE "|" ";" others "${OTHERS}")

set(failures)
foreach(binary IN LISTS core others)
    if(NOT EXISTS "${binary}")
        list(APPEND failures "${binary}: not built")
        continue()
    endif()
    execute_process(COMMAND "${NM}" -C "${binary}" OUTPUT_VARIABLE symbols ERROR_VARIABLE error
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR symbols STREQUAL "")
        # A shared object stripped of its own table still lists what it exports.
        execute_process(COMMAND "${NM}" -C -D "${binary}" OUTPUT_VARIABLE symbols
                        ERROR_VARIABLE error RESULT_VARIABLE rc)
    endif()
    if(NOT rc EQUAL 0 OR symbols STREQUAL "")
        list(APPEND failures "${binary}: no symbols to read (${error})")
        continue()
    endif()
    get_filename_component(name "${binary}" NAME)
    foreach(seam IN LISTS seams)
        string(FIND "${symbols}" " ${seam}\n" at)
        if(NOT at EQUAL -1)
            list(APPEND failures "${name} links the test seam ${seam}")
        endif()
    endforeach()
    if(binary IN_LIST core)
        string(FIND "${symbols}" " ${present}\n" at)
        if(at EQUAL -1)
            list(APPEND failures "${name}: ${present} not found, so its symbols cannot be read")
        endif()
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Shipped binaries with test seams:\n  ${text}")
endif()
list(LENGTH core n)
list(LENGTH others m)
math(EXPR total "${n} + ${m}")
message(STATUS "${total} binaries hold no test seam")
