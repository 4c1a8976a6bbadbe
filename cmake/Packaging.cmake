# Installation extras and the Debian package (make package): the start script, icons at several
# sizes, the manual page of norvale-cli made from its --help, the AppStream data, the files every
# Debian package carries in /usr/share/doc, and CPack's settings.
include(GNUInstallDirs)
set(NORVALE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/norvale)
set(NORVALE_HOMEPAGE "https://norvale.example.org" CACHE STRING "Project home page (AppStream data; the screenshot lies below it)")
set(NORVALE_MAINTAINER "The Norvale developers <norvale@example.org>" CACHE STRING "Maintainer of the Debian package")
set(NORVALE_APPSTREAM_ID "org.example.norvale" CACHE STRING "AppStream component id")
set(NORVALE_DEB_RELEASE 1)
set(NORVALE_DEB_VERSION ${PROJECT_VERSION}-${NORVALE_DEB_RELEASE})
set(PACKAGING ${CMAKE_BINARY_DIR}/packaging)

# The menu entry and /usr/bin/norvale start the program through its start script, which makes
# the user's data folder the first time.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/res/desktop/norvale-start.sh DESTINATION ${NORVALE_LIBDIR} RENAME norvale-start)
install(FILES ${CMAKE_SOURCE_DIR}/components/productservices/config.ini.in DESTINATION ${NORVALE_LIBDIR})

# Icons in the hicolor theme: the SVG, and PNGs drawn from it where rsvg-convert is at hand.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icon_files "")
  foreach(size 16 24 32 48 64 128 256)
    set(png ${PACKAGING}/icons/${size}/norvale.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING}/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/res/icons/norvale.svg
      DEPENDS ${CMAKE_SOURCE_DIR}/res/icons/norvale.svg VERBATIM)
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(norvale_icons ALL DEPENDS ${icon_files})
endif()

# The manual page, from norvale-cli --help and --version.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(manpage ${PACKAGING}/norvale-cli.1)
  add_custom_command(OUTPUT ${manpage}.gz
    COMMAND ${CMAKE_COMMAND} -E env NORVALE_COMMON_APPDATA=${PACKAGING}/appdata
            ${HELP2MAN} --no-info --section=1 --name=convert\ images\ from\ the\ command\ line
            --output=${manpage} $<TARGET_FILE:norvale-cli>
    COMMAND gzip -9nf ${manpage}
    DEPENDS norvale-cli VERBATIM)
  add_custom_target(norvale_manpage ALL DEPENDS ${manpage}.gz)
  install(FILES ${manpage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

configure_file(${CMAKE_SOURCE_DIR}/res/desktop/norvale.metainfo.xml.in
  ${PACKAGING}/${NORVALE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PACKAGING}/${NORVALE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# /usr/share/doc/norvale: the licence in Debian's machine-readable form, and the changelog.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
string(REGEX REPLACE " +$" "" licence "${licence}")
file(WRITE ${PACKAGING}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: norvale\n\n"
  "Files: *\n"
  "Copyright: 2026 The Norvale developers\n"
  "License: Expat\n ${licence}")
configure_file(${CMAKE_SOURCE_DIR}/res/desktop/changelog.Debian.in ${PACKAGING}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PACKAGING}/changelog.Debian.gz
  COMMAND gzip -9nc ${PACKAGING}/changelog.Debian > ${PACKAGING}/changelog.Debian.gz
  DEPENDS ${PACKAGING}/changelog.Debian)
add_custom_target(norvale_changelog ALL DEPENDS ${PACKAGING}/changelog.Debian.gz)
install(FILES ${PACKAGING}/copyright ${PACKAGING}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/norvale)

# The Debian package. The programs find their modules beside themselves ($ORIGIN), so the
# package's dependencies are the system libraries dpkg-shlibdeps finds.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed as into /usr, below a staging folder: the desktop entry names /usr/bin/norvale.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${NORVALE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NORVALE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NORVALE_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NORVALE_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch image converter")
set(CPACK_PACKAGE_DESCRIPTION
  "Norvale converts many images at once, in parallel, into one of 57 output\n"
  "formats (AVIF, HEIC and JPEG XL among them) with the size, quality,\n"
  "resolution and output folder chosen. It reads 83 input formats, camera RAW,\n"
  "PSD, SVG and EXR included. norvale-cli converts the same way from scripts,\n"
  "reads lists of files, splits them into shards and resumes from a journal.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps looks for our private modules beside the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
