# Compiler warnings for every target of this project.
#
#   veyra_warnings                      INTERFACE target carrying the flags
#   veyra_apply_warnings(<folder>)      links it into every target defined in the
#                                       folder and below (call once, after the
#                                       last add_subdirectory)
#
# VEYRA_WERROR turns the warnings into errors; the test script sets it.

include_guard(GLOBAL)

option(VEYRA_WERROR "Treat compiler warnings as errors" OFF)

add_library(veyra_warnings INTERFACE)
if(MSVC)
    target_compile_options(veyra_warnings INTERFACE /W4 $<$<BOOL:${VEYRA_WERROR}>:/WX>)
else()
    target_compile_options(veyra_warnings INTERFACE
        $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow>
        $<$<AND:$<BOOL:${VEYRA_WERROR}>,$<COMPILE_LANGUAGE:C,CXX>>:-Werror>)
endif()

# Third-party code built in the tree (GoogleTest) lives outside the project's
# folders and keeps its own flags.
function(veyra_apply_warnings folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${target} PRIVATE veyra_warnings)
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subfolder}" NORMALIZE inside)
        if(inside)
            veyra_apply_warnings(${subfolder})
        endif()
    endforeach()
endfunction()
