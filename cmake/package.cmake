# package.cmake - what an install holds beyond the program and its manual
# page (the documentation folder: copyright, README, changelog, the sample
# database), and how CPack packs it: off Windows the Debian package of the
# `package` preset, build/package/ketrand_VERSION_amd64.deb.  The version
# is the project's (project() in the top CMakeLists.txt), the one place
# it is written; the manual page and the Windows zip take it from there
# too.  The Windows zip's settings belong in the if(WIN32) branch below.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME ketrand)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the ketrand developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "describe the columns of one database table")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The Windows zip.
  include(${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)
else()
  # The changelog's newest entry must be this version: it is checked here
  # rather than written twice.
  set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
  file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
  if(NOT changelog_head MATCHES "^ketrand \\(([^)]+)\\) ")
    message(FATAL_ERROR "packaging/changelog: the first line is no entry head: ${changelog_head}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog: the newest entry is ${CMAKE_MATCH_1}, "
                        "the project is ${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION}")
  endif()

  # Compressed as Debian wants it: best compression, no name or time
  # stamp in the header, so that the same text gives the same bytes.
  find_program(KETRAND_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND ${KETRAND_GZIP} -9nc ${changelog} > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${changelog}
    COMMENT "Compressing the changelog")
  add_custom_target(changelog_gz ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)

  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/README.md
                ${CMAKE_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_BINARY_DIR}/shop.db DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  # The Debian package.  Depends is what dpkg-shlibdeps finds the program
  # linked against; the client libraries are opened only when a SID of
  # their kind is used, so the linker cannot know them: they are
  # recommended, and the description says which engine needs which.
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the ketrand developers <ketrand@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpq5, libmariadb3")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # (CPack puts the summary line above this text.)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "ketrand prints the columns of one table - name, NOT NULL marker, type with
its size or precision and scale - as the database's own data dictionary
(all_tab_columns) describes them.
.
It reads SQLite database files with nothing more: SQLite is built in. A
PostgreSQL server needs libpq5, and a MariaDB or MySQL server libmariadb3;
each is opened only when a connect identifier of its kind is used, and
without it such an identifier fails with the package to install named.
.
The sample database shop.db is in /usr/share/doc/ketrand/examples.")
endif()

include(CPack)
