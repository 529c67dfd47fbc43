# SPDX-License-Identifier: GPL-3.0-or-later
# What the Debian package installs, the files made for it (desktop entry, AppStream
# metadata, copyright, changelogs, manual pages) and the package itself (scripts/package).

set(PENWICK_HOMEPAGE "https://github.com/penwick/penwick")
set(PENWICK_MAINTAINER "Penwick team <penwick@users.noreply.github.com>")
set(PENWICK_DEBIAN_REVISION 1)
set(PENWICK_SCREENSHOTS "https://raw.githubusercontent.com/penwick/penwick/v${PROJECT_VERSION}/packaging/screenshots")
# Private libraries go below the multiarch folder: /usr/lib/penwick would make CPack add
# ldconfig calls for a library ldconfig never sees.
set(PENWICK_PRIVATE_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/penwick")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
set(gen "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${gen}")

configure_file(packaging/penwick.desktop.in "${gen}/${PENWICK_APP_ID}.desktop" @ONLY)
configure_file(packaging/penwick.metainfo.xml.in "${gen}/metainfo.xml.in" @ONLY)
configure_file(packaging/copyright.in "${gen}/copyright" @ONLY)

# CHANGELOG.md is the one place releases are written down.
set(changelog "${CMAKE_SOURCE_DIR}/CHANGELOG.md")
set(changelog_tool "${CMAKE_SOURCE_DIR}/packaging/changelog.py")
add_custom_command(OUTPUT "${gen}/${PENWICK_APP_ID}.metainfo.xml"
  COMMAND "${Python3_EXECUTABLE}" "${changelog_tool}" "${changelog}" "${PROJECT_VERSION}"
    metainfo "${gen}/metainfo.xml.in" "${gen}/${PENWICK_APP_ID}.metainfo.xml"
  DEPENDS "${changelog}" "${changelog_tool}" "${gen}/metainfo.xml.in"
  COMMENT "AppStream metadata with the releases of CHANGELOG.md" VERBATIM)
add_custom_command(OUTPUT "${gen}/changelog.Debian.gz" "${gen}/changelog.gz"
  COMMAND "${Python3_EXECUTABLE}" "${changelog_tool}" "${changelog}" "${PROJECT_VERSION}"
    debian "${gen}/changelog.Debian" --revision "${PENWICK_DEBIAN_REVISION}" --maintainer "${PENWICK_MAINTAINER}"
  COMMAND "${GZIP}" -9nf "${gen}/changelog.Debian"
  COMMAND ${CMAKE_COMMAND} -E copy "${changelog}" "${gen}/changelog"
  COMMAND "${GZIP}" -9nf "${gen}/changelog"
  DEPENDS "${changelog}" "${changelog_tool}"
  COMMENT "Debian changelog from CHANGELOG.md" VERBATIM)
set(package_files "${gen}/${PENWICK_APP_ID}.metainfo.xml" "${gen}/changelog.Debian.gz" "${gen}/changelog.gz")

# Manual pages: --help as the programs print it, with the sections of packaging/man/*.h2m.
# HOME=~ so the page names the journal as ~/.local/share/…, not the builder's home.
if(HELP2MAN)
  foreach(program penwick penwick-cli)
    set(include "${CMAKE_SOURCE_DIR}/packaging/man/${program}.h2m")
    add_custom_command(OUTPUT "${gen}/${program}.1.gz"
      COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME --unset=PENWICK_DEBUG
        "HOME=~"
        "${HELP2MAN}" --no-info --no-discard-stderr --section 1 --include "${include}"
        --output "${gen}/${program}.1" "$<TARGET_FILE:${program}>"
      COMMAND "${GZIP}" -9nf "${gen}/${program}.1"
      DEPENDS ${program} "${include}"
      COMMENT "Manual page ${program}(1)" VERBATIM)
    list(APPEND package_files "${gen}/${program}.1.gz")
    install(FILES "${gen}/${program}.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(WARNING "help2man not found: no manual pages (scripts/setup installs it)")
endif()
add_custom_target(package_files ALL DEPENDS ${package_files})

install(TARGETS penwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET penwick-cli)
  install(TARGETS penwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES "${TFLITE_C_LIB}" DESTINATION ${PENWICK_PRIVATE_LIBDIR})
foreach(program penwick penwick-cli)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${PENWICK_PRIVATE_LIBDIR}")
  endif()
endforeach()
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/penwick/assets
  PATTERN "MODEL_CARD.md" EXCLUDE)
install(FILES "${CMAKE_BINARY_DIR}/fonts/fa-solid-900.ttf" DESTINATION ${CMAKE_INSTALL_DATADIR}/penwick/fonts OPTIONAL)
install(FILES "${gen}/${PENWICK_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${gen}/${PENWICK_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/icons/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${PENWICK_APP_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES packaging/icons/icon-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${PENWICK_APP_ID}.png)
endforeach()
install(FILES "${gen}/copyright" "${gen}/changelog.Debian.gz" "${gen}/changelog.gz" assets/models/MODEL_CARD.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/README.user.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)

# scripts/package: a .deb that installs all of the above under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME penwick)
set(CPACK_PACKAGE_VENDOR "Penwick")
set(CPACK_PACKAGE_CONTACT "${PENWICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "private journal with on-device mood classification")
set(CPACK_PACKAGE_DESCRIPTION "Penwick keeps a diary in a local SQLite database and classifies the emotion\nand sentiment of each entry with two small TensorFlow Lite models that run on\nthis machine. Entries can be imported from and exported to CSV or JSON.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PENWICK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PENWICK_DEBIAN_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Depends come from the libraries the programs link (dpkg-shlibdeps); the private
# TensorFlow Lite library is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The editor's font (Cousine); not a library, so dpkg-shlibdeps cannot find it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-croscore")
# The spell checker needs a dictionary; Enchant finds any the system has.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}")
include(CPack)
