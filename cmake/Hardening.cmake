# Debian's hardening flags, as dpkg-buildflags gives them to a package build: fortified string and
# memory functions (_FORTIFY_SOURCE), the stack protector, format checks, a read-only relocation
# table bound at start (-z relro -z now). The build type keeps its own optimisation and debug
# information; _FORTIFY_SOURCE needs optimisation, so a Debug build goes without the flags.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags")
    return()
endif()

function(registr_buildflags kind out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

registr_buildflags(CPPFLAGS hardening_cppflags)
registr_buildflags(CXXFLAGS hardening_cxxflags)
registr_buildflags(LDFLAGS hardening_ldflags)
set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
target_compile_options(registr_build INTERFACE "$<${optimised}:${hardening_cppflags};${hardening_cxxflags}>")
target_link_options(registr_build INTERFACE "$<${optimised}:${hardening_ldflags}>")
message(STATUS "Hardening flags of optimised builds: ${hardening_cppflags} ${hardening_cxxflags} ${hardening_ldflags}")
