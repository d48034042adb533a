# A Debian package of the installed tree: `scripts/package` or `cpack -G DEB`
# in a build folder. It packages what the folder has built and installs.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vorlen")
set(CPACK_PACKAGE_VENDOR "Vorlen Software")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor de arquivos DAT, com a janela vorlen e o comando vorlen-dat")
set(CPACK_PACKAGE_CONTACT "Vorlen Software <vorlen@localhost>")
# The programs look for their data under the prefix they were built for.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Written out rather than computed, so that a build without the window still
# makes the package a user needs: Qt for the windows and the media devices,
# the two decoders, a General MIDI SoundFont for MID entries, the qpa plugins
# to open windows at all, Qt's Portuguese texts for the file dialogs, and the
# fonts the windows ask for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6 (>= 2.34)"
  "libstdc++6 (>= 12)"
  "libgcc-s1"
  "libqt6core6 (>= 6.4)"
  "libqt6gui6 (>= 6.4)"
  "libqt6widgets6 (>= 6.4)"
  "libqt6multimedia6 (>= 6.4)"
  "qt6-qpa-plugins"
  "qt6-translations-l10n"
  "libfluidsynth3 (>= 2.3)"
  "libsndfile1 (>= 1.2)"
  "timgm6mb-soundfont"
  "fonts-liberation2"
  "fonts-comic-neue"
)
list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
