# windows-package.cmake - the zip a Windows user downloads (CPack's ZIP
# generator; `cmake --workflow --preset windows-package` makes
# ketrand-VERSION-win64.zip in the build tree).  Included by package.cmake
# for the Windows build, which sets what every package shares (name,
# version, stripping) and includes CPack.  One folder,
# ketrand-VERSION-win64, holds:
#
#   ketrand.exe, libpq.dll, libmariadb.dll   stripped; nothing else but
#                                            DLLs Windows ships is needed
#   README.md, ketrand.txt                   the README and the manual page
#                                            as plain text
#   SOURCES.txt                              the Debian source packages the
#                                            libraries were built from
#   licenses/                                ketrand's licence (LICENSE), the
#                                            repository's licenses/ texts, and
#                                            those of OpenSSL (in libpq.dll)
#                                            and zlib (in libmariadb.dll) from
#                                            their sources
#
# Only the zip's own install component is packed; the Linux layout of the
# other install rules (bin/, share/man/) stays out of it.
set(KETRAND_ZIP_COMPONENT windows-zip)

install(TARGETS ketrand RUNTIME DESTINATION . COMPONENT ${KETRAND_ZIP_COMPONENT})
install(FILES ${KETRAND_WINDOWS_CLIENT_DLLS} DESTINATION . COMPONENT ${KETRAND_ZIP_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT ${KETRAND_ZIP_COMPONENT})

# The manual page (with the version put in) as text, laid out by man for an
# 80-column window.
set(KETRAND_MAN_TEXT ${PROJECT_BINARY_DIR}/package/ketrand.txt)
add_custom_command(
  OUTPUT ${KETRAND_MAN_TEXT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
  COMMAND sh -c "MANWIDTH=80 man -E UTF-8 --no-hyphenation -l \"$0\" | col -bx > \"$1\""
          ${PROJECT_BINARY_DIR}/driver/ketrand.1 ${KETRAND_MAN_TEXT}
  DEPENDS ${PROJECT_BINARY_DIR}/driver/ketrand.1
  COMMENT "The manual page as text" VERBATIM)
add_custom_target(ketrand_man_text ALL DEPENDS ${KETRAND_MAN_TEXT})
install(FILES ${KETRAND_MAN_TEXT} DESTINATION . COMPONENT ${KETRAND_ZIP_COMPONENT})

# The sources of what is linked in: SQLite's and the client libraries'.
set(KETRAND_SOURCES_TEXT ${PROJECT_BINARY_DIR}/package/SOURCES.txt)
file(READ ${KETRAND_WINDOWS_DEPS}/SOURCES sqlite_sources)
file(READ ${KETRAND_WINDOWS_CLIENTS}/SOURCES client_sources)
file(WRITE ${KETRAND_SOURCES_TEXT}
     "Built from these Debian source packages (name, version):\n"
     "${sqlite_sources}${client_sources}")
install(FILES ${KETRAND_SOURCES_TEXT} DESTINATION . COMPONENT ${KETRAND_ZIP_COMPONENT})

# Licences.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licenses RENAME ketrand.txt
        COMPONENT ${KETRAND_ZIP_COMPONENT})
file(GLOB repository_licenses ${PROJECT_SOURCE_DIR}/licenses/*.txt)
file(GLOB source_licenses ${KETRAND_WINDOWS_CLIENTS}/licenses/*.txt)
install(FILES ${repository_licenses} ${source_licenses} DESTINATION licenses
        COMPONENT ${KETRAND_ZIP_COMPONENT})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ketrand-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KETRAND_ZIP_COMPONENT})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
