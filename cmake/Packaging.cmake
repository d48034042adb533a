# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages of the installed tree: `scripts/package` or
# `cpack -G DEB` in a build folder. They hold what the folder has built and
# installs, laid out for /usr whatever prefix the folder was configured for:
# the programs find their data from where they are installed.
#
# Each package is a CPack component. Every install() that names no component
# goes into `vorlen` (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME in the top
# CMakeLists.txt). A package of its own takes: its install() rules with
# COMPONENT <name>, vorlen_package_docs(<name>), its name in
# CPACK_COMPONENTS_ALL, its CPACK_DEBIAN_<NAME>_* settings below, and, if
# lintian has tags that do not apply, packaging/<name>.lintian-overrides and
# its name in the loop that installs them.
set(CPACK_GENERATOR "DEB")
# Values reach CPack as written here, quotes and all.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME "vorlen")
set(CPACK_PACKAGE_VENDOR "Vorlen Software")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Equipe Vorlen <equipe@vorlen.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vorlen.org/")
# Each package's description begins with its own summary line; a summary for
# them all would be put before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL vorlen libvorlendat0 libvorlendat-dev)
# Control files mode 0644 and maintainer scripts 0755, whatever the checkout's.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision; packaging/changelog.Debian's first entry is
# ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Stripped as dh_strip does (cmake/PackageStrip.cmake), after installing into
# the package's tree and before packing it.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStrip.cmake)
set(CPACK_VORLEN_STRIP "${CMAKE_STRIP}")

# The package vorlen: the window and the command line.
set(CPACK_DEBIAN_VORLEN_PACKAGE_NAME "vorlen")
set(CPACK_DEBIAN_VORLEN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_VORLEN_DESCRIPTION
    "editor for DAT resource archives of games
Vorlen builds and edits DAT archives: one file that packs a game's
pictures (BMP, PCX), MIDI music, WAV sounds and any other file behind a
small header, with a listing file beside it that names every entry for the
game's sources to include.

The window vorlen lists the entries with their identifiers, types and sizes;
it adds and removes files, saves, extracts an entry, shows a picture, plays
a MIDI or WAV entry and shows the archive's figures. The command vorlen-dat
does the same work in scripts and build pipelines.

The program's texts are in Portuguese; the messages of failed file
operations, such as \"File not found.\", are in English.")
# Written out rather than computed, so that a build without the window still
# makes the package a user needs: Qt for the windows and the media devices,
# the two decoders, the conversions' codecs (PNG, JPEG, GIF, palette mapping,
# resampling), a General MIDI SoundFont for MID entries, the qpa plugins
# to open windows at all (X11, and Wayland where there is no X server), Qt's
# Portuguese texts for the file dialogs, the fonts the windows ask for, and
# FUSE for vorlen-dat mount (the library, and fusermount3 to mount as a user).
set(CPACK_DEBIAN_VORLEN_PACKAGE_DEPENDS
  "libc6 (>= 2.34)"
  "libstdc++6 (>= 12)"
  "libgcc-s1"
  "libqt6core6 (>= 6.4)"
  "libqt6gui6 (>= 6.4)"
  "libqt6widgets6 (>= 6.4)"
  "libqt6multimedia6 (>= 6.4)"
  "qt6-qpa-plugins"
  "qt6-wayland"
  "qt6-translations-l10n"
  "libfluidsynth3 (>= 2.3)"
  "libsndfile1 (>= 1.2)"
  "libpng16-16 (>= 1.6)"
  "libjpeg62-turbo (>= 1:2.1)"
  "libgif7 (>= 5.2)"
  "libimagequant0 (>= 2.17)"
  "libsoxr0 (>= 0.1.3)"
  "libfuse3-3 (>= 3.14)"
  "fuse3"
  "timgm6mb-soundfont"
  "fonts-liberation2"
  "fonts-comic-neue"
)
list(JOIN CPACK_DEBIAN_VORLEN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_VORLEN_PACKAGE_DEPENDS)

# The games' reader (src/reader, zlib licence), packaged the way Debian packages
# a library: the shared library in a package named after its SONAME, so that
# a later ABI installs beside it, and what a game is built with in -dev. Both
# are laid out for multiarch (lib/<triplet>, see the top CMakeLists.txt) but
# say no Multi-Arch: CPack 3.25 cannot write the field.
set(VORLEN_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(VORLEN_READER_DESCRIPTION "
The reader opens a DAT resource archive, as written by Vorlen, from a file,
a block of memory or read callbacks for a virtual file system, checks its
layout, and reads any range of an entry by index. It is plain C99 with no
dependency but the C library, safe to use from several threads on one open
archive, and under the zlib licence so that games can embed it.")

set(CPACK_DEBIAN_LIBVORLENDAT0_PACKAGE_NAME "libvorlendat0")
set(CPACK_DEBIAN_LIBVORLENDAT0_PACKAGE_SOURCE "vorlen")
set(CPACK_DEBIAN_LIBVORLENDAT0_PACKAGE_SECTION "libs")
# Written out like vorlen's: the newest C library symbol it uses is
# fstat@GLIBC_2.33.
set(CPACK_DEBIAN_LIBVORLENDAT0_PACKAGE_DEPENDS "libc6 (>= 2.33)")
set(CPACK_DEBIAN_LIBVORLENDAT0_DESCRIPTION "reader of DAT resource archives for games - shared library${VORLEN_READER_DESCRIPTION}
.
This package holds the shared library.")
# What packages built against it depend on (shlibs, and per symbol in
# symbols), and the loader's cache refreshed by dpkg's trigger rather than by
# a maintainer script.
configure_file(${PROJECT_SOURCE_DIR}/packaging/libvorlendat0/shlibs.in
               ${CMAKE_BINARY_DIR}/packaging/libvorlendat0/shlibs @ONLY)
set(CPACK_DEBIAN_LIBVORLENDAT0_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/packaging/libvorlendat0/shlibs
  ${PROJECT_SOURCE_DIR}/packaging/libvorlendat0/symbols
  ${PROJECT_SOURCE_DIR}/packaging/libvorlendat0/triggers)

set(CPACK_DEBIAN_LIBVORLENDAT-DEV_PACKAGE_NAME "libvorlendat-dev")
set(CPACK_DEBIAN_LIBVORLENDAT-DEV_PACKAGE_SOURCE "vorlen")
set(CPACK_DEBIAN_LIBVORLENDAT-DEV_PACKAGE_SECTION "libdevel")
# The PhysicsFS archiver links with PhysicsFS: vorlen-dat-physfs.pc requires
# physfs.pc.
set(CPACK_DEBIAN_LIBVORLENDAT-DEV_PACKAGE_DEPENDS "libvorlendat0 (= ${VORLEN_DEBIAN_VERSION}), libphysfs-dev")
set(CPACK_DEBIAN_LIBVORLENDAT-DEV_DESCRIPTION "reader of DAT resource archives for games - development files${VORLEN_READER_DESCRIPTION}
.
This package holds the headers, the static library, the PhysicsFS archiver
that shows an archive's entries as files (static), and the pkg-config files
vorlen-dat and vorlen-dat-physfs.")

# What every Debian package carries in /usr/share/doc/<package>: the
# copyright of the whole source (machine-readable, with a paragraph per
# licence) and the Debian changelog, compressed as Debian does.
find_program(GZIP gzip REQUIRED)
set(VORLEN_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${VORLEN_DEBIAN_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP} -DINPUT=${PROJECT_SOURCE_DIR}/packaging/changelog.Debian
          -DOUTPUT=${VORLEN_DEBIAN_CHANGELOG} -P ${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian ${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake
  COMMENT "Compressing the Debian changelog")
add_custom_target(vorlen_debian_changelog ALL DEPENDS ${VORLEN_DEBIAN_CHANGELOG})

function(vorlen_package_docs component)
  set(docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${VORLEN_DEBIAN_CHANGELOG}
          DESTINATION ${docs} COMPONENT ${component})
endfunction()
vorlen_package_docs(vorlen)
vorlen_package_docs(libvorlendat0)
vorlen_package_docs(libvorlendat-dev)
# The few lintian tags that do not apply, each with its reason.
foreach(component vorlen libvorlendat0 libvorlendat-dev)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${component}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${component} COMPONENT ${component})
endforeach()

include(CPack)
