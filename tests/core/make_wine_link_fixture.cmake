# Host side of the folder-link case under Wine: <prefix TEMP>/veyra-core-link
# holds temp/plain.txt, temp/link -> outside, and outside/ with files that must
# survive the clean.
file(GLOB user_temps LIST_DIRECTORIES true ${PREFIX}/drive_c/users/*/Temp)
list(FILTER user_temps EXCLUDE REGEX "/Public/")
list(LENGTH user_temps count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one user TEMP in ${PREFIX}, found: ${user_temps}")
endif()
set(base "${user_temps}/veyra-core-link")
file(REMOVE_RECURSE "${base}")
file(WRITE "${base}/outside/precious.txt" "untouched")
file(WRITE "${base}/outside/nested/more.txt" "untouched")
file(WRITE "${base}/temp/plain.txt" "x")
file(CREATE_LINK "${base}/outside" "${base}/temp/link" SYMBOLIC)
