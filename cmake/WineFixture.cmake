# Starts or stops the Wine server that every cross-built test shares.
#   cmake -DWINE=.. -DWINESERVER=.. -DPREFIX=.. -DXDG=.. -DLOGDIR=.. -DACTION=start|stop -P WineFixture.cmake
#
# Wine's background services (winedevice, services, ...) inherit the output
# they are started with and live as long as the persistent server. Every step
# therefore writes to a log file: on a pipe they would keep execute_process,
# and ctest behind it, waiting for an end of file that never comes.
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
# No menu entries in the user's desktop, no Mono/Gecko installers at boot.
set(ENV{WINEDLLOVERRIDES} winemenubuilder.exe,mscoree,mshtml=d)
set(ENV{XDG_DATA_HOME} ${XDG})
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})

function(wine_step name timeout)
    execute_process(COMMAND ${ARGN}
        INPUT_FILE /dev/null
        OUTPUT_FILE ${LOGDIR}/${name}.log ERROR_FILE ${LOGDIR}/${name}.log
        RESULT_VARIABLE rc TIMEOUT ${timeout})
    set(rc "${rc}" PARENT_SCOPE)
endfunction()

function(wine_fail what)
    file(READ ${LOGDIR}/${what}.log log)
    message(FATAL_ERROR "Wine ${what} failed: ${rc}\n${log}")
endfunction()

if(ACTION STREQUAL "start")
    file(MAKE_DIRECTORY ${XDG} ${PREFIX} ${LOGDIR})

    # The server first, so that wineboot and everything after it share it.
    # A server still there from an interrupted run is replaced: whether it
    # is persistent cannot be told from outside.
    wine_step(server 30 ${WINESERVER} -p)
    if(NOT rc EQUAL 0)
        wine_step(server-kill 30 ${WINESERVER} -k)
        wine_step(server-wait 30 ${WINESERVER} -w)
        wine_step(server 30 ${WINESERVER} -p)
        if(NOT rc EQUAL 0)
            wine_fail(server)
        endif()
    endif()

    # First boot of a fresh prefix takes ~11 s; the marker is written only
    # after it succeeded, so an interrupted boot is redone.
    if(NOT EXISTS ${PREFIX}/veyra-booted)
        wine_step(wineboot 240 ${WINE} wineboot --init)
        if(NOT rc EQUAL 0)
            wine_fail(wineboot)
        endif()
        file(TOUCH ${PREFIX}/veyra-booted)
    endif()

    # Starts the services a first process needs while output goes to a file;
    # without it the first test hung until its time-out.
    wine_step(warm-up 60 ${WINE} cmd /c exit 0)
    if(NOT rc EQUAL 0)
        wine_fail(warm-up)
    endif()
elseif(ACTION STREQUAL "stop")
    file(MAKE_DIRECTORY ${LOGDIR})
    wine_step(server-kill 30 ${WINESERVER} -k)
    # Gone for sure before ctest ends, so the prefix may be deleted right after.
    wine_step(server-wait 30 ${WINESERVER} -w)
else()
    message(FATAL_ERROR "ACTION must be start or stop")
endif()
