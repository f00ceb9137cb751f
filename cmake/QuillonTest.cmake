# add_quillon_test(name SOURCES ... [LIBS ...] [NEEDS_GUI] [SHIPPED_KEY_STRENGTH]
#                  [SHIPPED_DISK_FLUSHES] [SHARDS n] [FONTS family ...] [SCREENS screen ...])
# One Qt Test executable per test class, run by CTest. Every test runs on the offscreen platform
# with its own temporary program and data folders (made by the test support library). Its keyed
# files are keyed at a low strength (tests/support/QuickKeys.cpp), but with SHIPPED_KEY_STRENGTH,
# and its writes are not flushed to disk (tests/support/NoDiskFlushes.cpp), but with
# SHIPPED_DISK_FLUSHES.
# FONTS runs the whole test once per font family as the desktop's sans-serif font, as CTest tests
# name_<first word of the family in lower case> ("Noto Sans": name_noto): a window laid out for
# one font must hold under another. Each runs under a fontconfig file of its own
# (tests/fonts/fonts.conf.in) and is told the family it should get (QUILLON_TEST_FONT), so a
# machine without that family fails instead of passing under another font.
# SCREENS runs it (under each font, if FONTS names any) also on each screen named: "1366x768", or
# "2560x1440@2" for that screen at a scale of 2, as CTest tests name[_<font>]_1366x768 and
# name[_<font>]_2560x1440x2.
# The offscreen platform gets the screen from a configuration file of its own
# (tests/screens/<screen>.json in the build tree) and the scale from QT_SCALE_FACTOR; the test is
# told the screen it should get (QUILLON_TEST_SCREEN, tests/support/TestScreen.h).
function(add_quillon_test name)
    cmake_parse_arguments(T "NEEDS_GUI;SHIPPED_KEY_STRENGTH;SHIPPED_DISK_FLUSHES" "SHARDS" "SOURCES;LIBS;FONTS;SCREENS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    set(libs quillon_testsupport Qt6::Test ${T_LIBS})
    if(NOT T_SHIPPED_KEY_STRENGTH)
        list(APPEND libs quillon_testquickkeys)
    endif()
    if(NOT T_SHIPPED_DISK_FLUSHES)
        list(APPEND libs quillon_testnoflushes)
    endif()
    if(T_NEEDS_GUI)
        list(APPEND libs quillon_ui)
    else()
        list(APPEND libs quillon_core)
    endif()
    target_link_libraries(${name} PRIVATE ${libs})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(environment "QT_QPA_PLATFORM=offscreen;QUILLON_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    if(NOT T_FONTS)
        quillon_add_test_runs(${name} "${name}" "${T_SHARDS}" "${environment}")
        foreach(screen IN LISTS T_SCREENS)
            quillon_screen_environment("${screen}" screenSuffix screenEnvironment)
            quillon_add_test_runs(${name} "${name}_${screenSuffix}" "${T_SHARDS}"
                                  "${screenEnvironment};QUILLON_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
        endforeach()
        return()
    endif()
    foreach(family IN LISTS T_FONTS)
        string(REGEX MATCH "^[^ ]+" word "${family}")
        string(TOLOWER "${word}" suffix)
        set(QUILLON_FONT_FAMILY "${family}")
        set(conf ${CMAKE_BINARY_DIR}/tests/fonts/${suffix}.conf)
        configure_file(${PROJECT_SOURCE_DIR}/tests/fonts/fonts.conf.in ${conf} @ONLY)
        set(fontEnvironment "FONTCONFIG_FILE=${conf};QUILLON_TEST_FONT=${family}")
        quillon_add_test_runs(${name} "${name}_${suffix}" "${T_SHARDS}"
                              "${environment};${fontEnvironment}")
        foreach(screen IN LISTS T_SCREENS)
            quillon_screen_environment("${screen}" screenSuffix screenEnvironment)
            quillon_add_test_runs(${name} "${name}_${suffix}_${screenSuffix}" "${T_SHARDS}"
                                  "${screenEnvironment};QUILLON_SOURCE_DIR=${PROJECT_SOURCE_DIR};${fontEnvironment}")
        endforeach()
    endforeach()
endfunction()

# The environment of a run on a screen "WIDTHxHEIGHT" or "WIDTHxHEIGHT@SCALE": the offscreen
# platform with a configuration file that gives it one screen of that many pixels, and the scale.
function(quillon_screen_environment screen suffixVar environmentVar)
    if(NOT screen MATCHES "^([0-9]+)x([0-9]+)(@([0-9]+))?$")
        message(FATAL_ERROR "add_quillon_test: screen \"${screen}\" is not WIDTHxHEIGHT[@SCALE]")
    endif()
    set(width ${CMAKE_MATCH_1})
    set(height ${CMAKE_MATCH_2})
    set(scale ${CMAKE_MATCH_4})
    set(suffix "${width}x${height}")
    if(scale)
        string(APPEND suffix "x${scale}")
    endif()
    set(config ${CMAKE_BINARY_DIR}/tests/screens/${suffix}.json)
    file(WRITE ${config} "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, "
                         "\"width\": ${width}, \"height\": ${height}, \"logicalDpi\": 96, "
                         "\"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")
    set(environment "QT_QPA_PLATFORM=offscreen:configfile=${config};QUILLON_TEST_SCREEN=${screen}")
    if(scale)
        list(APPEND environment "QT_SCALE_FACTOR=${scale}")
    endif()
    set(${suffixVar} ${suffix} PARENT_SCOPE)
    set(${environmentVar} "${environment}" PARENT_SCOPE)
endfunction()

# The CTest tests that run program `target` as `testName`. A long program of independent cases
# may run as SHARDS tests side by side, each taking every SHARDS-th case, so that no single test
# holds up a parallel run.
function(quillon_add_test_runs target testName shards environment)
    set(tests ${testName})
    if(shards)
        set(tests)
        foreach(k RANGE 1 ${shards})
            add_test(NAME ${testName}_${k}of${shards}
                     COMMAND ${CMAKE_COMMAND} -DBIN=$<TARGET_FILE:${target}> -DSHARD=${k}
                             -DSHARDS=${shards} -P ${PROJECT_SOURCE_DIR}/cmake/RunTestShard.cmake)
            list(APPEND tests ${testName}_${k}of${shards})
        endforeach()
    else()
        add_test(NAME ${testName} COMMAND ${target})
    endif()
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()
