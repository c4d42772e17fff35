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
file(GLOB QF_MANUAL_PAGES ${CMAKE_SOURCE_DIR}/man/*.1)
install(FILES ${QF_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME quillfen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillfen maintainers <maintainers@quillfen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop viewer for forest root data")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows a forest plot's nitrogen uptake per grid cell and tree as layers, with tools\n to import spreadsheet exports, export results and render pictures.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the library packages the programs link, from dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb")  # quillfen-render needs an X display
set(CPACK_STRIP_FILES ON)
include(CPack)
