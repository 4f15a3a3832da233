# The hardening Debian builds its packages with, from dpkg-buildflags (fortified string and
# memory functions, stack protector, read-only relocations bound at start). Only its hardening:
# the optimisation and debug options stay the build type's, and no path of this machine goes
# into the objects. Left out of the sanitizer and fuzz builds and where dpkg-buildflags is
# missing (Windows, a machine without dpkg-dev).
option(PV_HARDENING "Compile and link with dpkg-buildflags' hardening" ON)
find_program(PV_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT PV_HARDENING OR PV_SANITIZE OR PV_FUZZ OR WIN32 OR NOT PV_DPKG_BUILDFLAGS)
    return()
endif()

function(pv_buildflags kind out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${PV_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O|g|ffile-prefix-map=|fdebug-prefix-map=)")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

pv_buildflags(CPPFLAGS pv_cppflags)
pv_buildflags(CXXFLAGS pv_cxxflags)
pv_buildflags(CFLAGS pv_cflags)
pv_buildflags(LDFLAGS pv_ldflags)
add_compile_options(${pv_cppflags}
                    "$<$<COMPILE_LANGUAGE:CXX>:${pv_cxxflags}>"
                    "$<$<COMPILE_LANGUAGE:C>:${pv_cflags}>")
add_link_options(${pv_ldflags})
message(STATUS "Hardening from dpkg-buildflags: ${pv_cppflags};${pv_cxxflags};${pv_ldflags}")
