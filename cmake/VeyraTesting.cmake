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
# them tests hang or pay ~3 s each. cmake/WineFixture.cmake does the work.
function(veyra_setup_wine_fixture)
    # Once per build tree: fixture names are global, if(TEST) is per folder.
    get_property(done GLOBAL PROPERTY VEYRA_WINE_FIXTURE_ADDED)
    if(NOT CMAKE_CROSSCOMPILING OR done)
        return()
    endif()
    set_property(GLOBAL PROPERTY VEYRA_WINE_FIXTURE_ADDED TRUE)
    if(NOT WINE_EXECUTABLE OR NOT WINESERVER_EXECUTABLE)
        message(WARNING "wine64/wineserver not found: the cross-built tests cannot run")
    endif()
    set(prefix ${CMAKE_BINARY_DIR}/wineprefix)
    set(xdg ${CMAKE_BINARY_DIR}/xdg)
    set(env "WINEPREFIX=${prefix}" "WINEDEBUG=-all"
            "WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d"
            "XDG_DATA_HOME=${xdg}")
    set(VEYRA_WINE_ENV "${env}" CACHE INTERNAL "")
    foreach(action start stop)
        add_test(NAME wine_${action} COMMAND ${CMAKE_COMMAND}
            -DWINE=${WINE_EXECUTABLE} -DWINESERVER=${WINESERVER_EXECUTABLE}
            -DPREFIX=${prefix} -DXDG=${xdg} -DLOGDIR=${CMAKE_BINARY_DIR}/wine-logs
            -DACTION=${action}
            -P ${PROJECT_SOURCE_DIR}/cmake/WineFixture.cmake)
    endforeach()
    set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 450 RUN_SERIAL TRUE)
    set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 90)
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
            ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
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
