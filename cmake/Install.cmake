# cmake --install puts the programs, their images, the desktop entry, the icon and the
# manual pages into the usual places under the prefix; cpack -G DEB packs the same tree.
include(GNUInstallDirs)

set(QF_INSTALLED_PROGRAMS)
foreach(program quillfen quillfen-gen quillfen-import quillfen-export quillfen-render)
  if(TARGET ${program})
    list(APPEND QF_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${QF_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The viewer looks for them in <prefix>/share/quillfen beside <prefix>/bin.
file(GLOB QF_INSTALLED_IMAGES ${CMAKE_SOURCE_DIR}/resources/*.png)
install(FILES ${QF_INSTALLED_IMAGES} DESTINATION ${CMAKE_INSTALL_DATADIR}/quillfen)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/quillfen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/quillfen.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Manual pages come from each program's --help at build time (help2man), so they cannot
# drift from it; man/<program>.h2m adds the sections --help has no room for. A program
# without --help keeps its hand-written man/<program>.1. Debian wants them gzip -9n.
find_program(QF_HELP2MAN help2man)
find_program(QF_GZIP gzip REQUIRED)
set(QF_MANUAL_PAGES)
foreach(program ${QF_INSTALLED_PROGRAMS})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  if(EXISTS ${CMAKE_SOURCE_DIR}/man/${program}.h2m)
    if(NOT QF_HELP2MAN)
      message(FATAL_ERROR "help2man not found: install help2man (scripts/install-deps.sh does)")
    endif()
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${QF_HELP2MAN} --no-info --no-discard-stderr --section 1
              --include ${CMAKE_SOURCE_DIR}/man/${program}.h2m
              --output ${page} $<TARGET_FILE:${program}>
      COMMAND ${QF_GZIP} -9nf ${page}
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/man/${program}.h2m
      COMMENT "Manual page for ${program} from its --help")
  else()
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${QF_GZIP} -9nc ${CMAKE_SOURCE_DIR}/man/${program}.1 > ${page}.gz
      DEPENDS ${CMAKE_SOURCE_DIR}/man/${program}.1
      COMMENT "Manual page for ${program}")
  endif()
  list(APPEND QF_MANUAL_PAGES ${page}.gz)
endforeach()
add_custom_target(man ALL DEPENDS ${QF_MANUAL_PAGES})
install(FILES ${QF_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/quillfen-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME quillfen.xml)
# Debian's copyright file (machine-readable) and changelog, in the package's doc folder.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
  COMMAND ${QF_GZIP} -9nc ${CMAKE_BINARY_DIR}/doc/changelog.Debian > ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.Debian)
add_custom_target(debian-doc ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillfen)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quillfen)

set(CPACK_PACKAGE_NAME quillfen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillfen maintainers <maintainers@quillfen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop viewer for forest root data")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows a forest plot's nitrogen uptake per grid cell and tree as layers,\n with tools to import spreadsheet exports, export results and render pictures.")
# A Debian revision of its own, so the package's changelog is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the library packages the programs link, from dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb")  # quillfen-render needs an X display
set(CPACK_STRIP_FILES ON)
include(CPack)
