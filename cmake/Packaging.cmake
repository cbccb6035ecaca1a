# What `cmake --install` puts where, under any prefix, and the Debian package CPack makes of it.
include(GNUInstallDirs)
# Installing (and packaging) builds nothing more than what is installed: not the tests and benchmarks of `all`.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The manual page, from the same text as --help.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(LUMEN_MAN_PAGE ${CMAKE_BINARY_DIR}/lumenograph.1.gz)
add_custom_command(OUTPUT ${LUMEN_MAN_PAGE}
  COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
          "--name=a live visual instrument played over OSC" --output=${CMAKE_BINARY_DIR}/lumenograph.1
          $<TARGET_FILE:lumenograph>
  COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/lumenograph.1
  DEPENDS lumenograph
  COMMENT "Writing the manual page from lumenograph --help")
add_custom_target(lumenograph_man ALL DEPENDS ${LUMEN_MAN_PAGE})

install(TARGETS lumenograph RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The executable finds this folder as ../share/lumenograph from its own.
install(FILES data/config.xml data/scenes-shipped.json DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lumenograph)
install(DIRECTORY data/images DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lumenograph)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lumenograph/examples FILES_MATCHING PATTERN "*.pd")
install(FILES packaging/lumenograph.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES packaging/lumenograph.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${LUMEN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/lumenograph.service DESTINATION lib/systemd/user)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(LUMEN_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${LUMEN_CHANGELOG}
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${LUMEN_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(lumenograph_changelog ALL DEPENDS ${LUMEN_CHANGELOG})
install(FILES ${LUMEN_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumenograph)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumenograph maintainers <maintainers@users.noreply.c-seed-3fa65697.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live visual instrument played over OSC, MIDI or a web page")
# CPack puts the summary first and indents these lines under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lumenograph shows a black stage where balls carrying images appear, drift,
grow and link to each other, played from a touch controller over OSC, a MIDI
controller or a web page. It sends its state to a sound engine (a Pure Data
patch is included) and publishes its frames to other programs, to SRT, RTP,
video files or a virtual camera. A systemd user unit runs it full screen for
installations, started again when its frames stop.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executable links are found by dpkg-shlibdeps; the GStreamer elements it builds its pipelines
# of and Mesa's EGL for --headless are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, libegl-mesa0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-ugly, avahi-daemon")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "puredata, v4l2loopback-dkms")
include(CPack)
