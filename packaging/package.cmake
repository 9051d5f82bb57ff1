# The Debian package: "cpack -G DEB" in a Release build folder makes
# kestrune_<version>_<architecture>.deb with both programs, both manual pages and the
# completions of qdx; packaging/debian/ holds the maintainer scripts and the copyright file,
# and deb_tree.cmake finishes the tree as Debian wants it (compressed pages, the changelog).
set(KES_DEB_MAINTAINER "Kestrune developers <kestrune@users.noreply.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KES_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive command shell in front of /bin/sh")
# The extended description; CPack puts the summary above it and a space before each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrune prints a prompt built from the PROMPT variable, reads each line with
its own line editor (saved history, prefix and incremental search, a history
popup, recall commands, kill and yank), completes command, variable and file
names, runs its own built-ins, aliases and extension associations, has job
control, and hands every other line to /bin/sh.
.
Its quick directory changer keeps a database of each drive's directories and
enters one by a fragment of its name. The qdx program shares it, and
kestrune --init gives bash, zsh and fish a function that uses it.")
set(CPACK_DEBIAN_PACKAGE_SECTION shells)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs load, as dpkg-shlibdeps finds them (only the C library: the C++
# runtime and libutf8proc are linked in).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Runs in the staging tree before the package is made; CPACK_ variables reach it.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_tree.cmake)
set(CPACK_KESTRUNE_COPYRIGHT ${CMAKE_CURRENT_LIST_DIR}/debian/copyright)
include(CPack)
