# Test helpers shared by every tests/ folder.
#
#   veyra_add_gtest(NAME name SOURCES ... LIBS ...)   Qt-free, GoogleTest, runs natively and under Wine
#   veyra_add_qtest(NAME name SOURCES ... LIBS ...)   Qt Test, offscreen platform

include_guard(GLOBAL)

function(veyra_setup_gtest)
    if(TARGET GTest::gtest_main)
        return()
    endif()
    # Debian's googletest sources build for both the host and mingw; the packaged
    # binaries would not link into the cross build.
    set(VEYRA_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${VEYRA_GTEST_SRC} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest_main ALIAS gtest_main)
        add_library(GTest::gtest ALIAS gtest)
    endif()
endfunction()

# Wine in ctest: a throw-away prefix and data home under the build folder, one
# persistent server and one warm-up command before the first test; without
# them tests hang or pay ~3 s each.
function(veyra_setup_wine_fixture)
    if(NOT CMAKE_CROSSCOMPILING OR TEST wine_start)
        return()
    endif()
    set(prefix ${CMAKE_BINARY_DIR}/wineprefix)
    set(env "WINEPREFIX=${prefix}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=winemenubuilder.exe=d"
            "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/xdg")
    set(VEYRA_WINE_ENV "${env}" CACHE INTERNAL "")
    add_test(NAME wine_start COMMAND ${CMAKE_COMMAND}
        -DWINE=${WINE_EXECUTABLE} -DWINESERVER=${WINESERVER_EXECUTABLE}
        -DPREFIX=${prefix} -DXDG=${CMAKE_BINARY_DIR}/xdg -DACTION=start
        -P ${PROJECT_SOURCE_DIR}/cmake/WineFixture.cmake)
    add_test(NAME wine_stop COMMAND ${CMAKE_COMMAND}
        -DWINE=${WINE_EXECUTABLE} -DWINESERVER=${WINESERVER_EXECUTABLE}
        -DPREFIX=${prefix} -DXDG=${CMAKE_BINARY_DIR}/xdg -DACTION=stop
        -P ${PROJECT_SOURCE_DIR}/cmake/WineFixture.cmake)
    set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180 RUN_SERIAL TRUE)
    set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endfunction()

function(veyra_add_gtest)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    veyra_setup_gtest()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main)
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    if(WIN32)
        target_compile_definitions(${T_NAME} PRIVATE UNICODE _UNICODE NOMINMAX)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(CMAKE_CROSSCOMPILING)
        veyra_setup_wine_fixture()
        set_tests_properties(${T_NAME} PROPERTIES
            FIXTURES_REQUIRED wine
            ENVIRONMENT "${VEYRA_WINE_ENV}"
            ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
    endif()
endfunction()

function(veyra_add_qtest)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test Qt6::Widgets)
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
