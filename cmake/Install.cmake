# What `cmake --install` puts where, and the Debian package cpack makes from it.
include(GNUInstallDirs)

# The commands the package puts on the path; each has its manual page docs/man/NAME.1.
set(REGISTR_COMMANDS registr registr-mkdb registr-journal registr-report)
install(TARGETS ${REGISTR_COMMANDS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/registr.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md"
        PATTERN man EXCLUDE)

# The icon in the hicolor sizes and as SVG, drawn by the emblem's picture maker.
set(REGISTR_ICON_SIZES 16 22 24 32 48 64 128 256)
set(REGISTR_ICONS)
foreach(size ${REGISTR_ICON_SIZES})
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/registr.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
        COMMAND registr-draw-emblem --icon ${size} ${icon}
        DEPENDS registr-draw-emblem
        COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
    list(APPEND REGISTR_ICONS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(icon ${CMAKE_BINARY_DIR}/icons/scalable/registr.svg)
add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/scalable
    COMMAND registr-draw-emblem --svg ${icon}
    DEPENDS registr-draw-emblem
    COMMENT "Drawing the scalable icon" VERBATIM)
list(APPEND REGISTR_ICONS ${icon})
install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages, compressed as Debian keeps them.
set(REGISTR_MAN_PAGES)
foreach(command ${REGISTR_COMMANDS})
    set(page ${command}.1)
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${compressed}
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
        COMMENT "Compressing ${page}")
    list(APPEND REGISTR_MAN_PAGES ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Debian's changelog and the machine-readable copyright file, the licence taken from LICENSE.
set(REGISTR_CONTACT "Registr developers <registr-devel@registr.example.org>")
configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(REGISTR_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${REGISTR_CHANGELOG}
    COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/changelog > ${REGISTR_CHANGELOG}
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    COMMENT "Compressing the changelog")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: registr
Upstream-Contact: ${REGISTR_CONTACT}

Files: *
Copyright: 2026 the Registr developers
License: Expat

License: Expat
 ${licence}
")
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${REGISTR_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's programs are stripped as dh_strip strips them: without the compiler's notes.
install(CODE "
if(CMAKE_INSTALL_DO_STRIP)
    foreach(command ${REGISTR_COMMANDS})
        execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${command}\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()")

add_custom_target(registr_install_files ALL DEPENDS ${REGISTR_ICONS} ${REGISTR_MAN_PAGES} ${REGISTR_CHANGELOG})

# cpack -G DEB: registr_<version>_<arch>.deb. The libraries' packages come from dpkg-shlibdeps;
# the font of the window and the ticket and Qt's translations are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME registr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "records of a registration point for identity-document applications")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The record-keeping program of a registration point that takes citizens'
applications for identity documents: one record per application, twelve
search categories, a photograph and a printed registration ticket. Russian
interface; the data lives in an SQLite file, which registr-mkdb makes.")
set(CPACK_PACKAGE_CONTACT "${REGISTR_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
