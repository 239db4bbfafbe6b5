# Installing and packaging: the manual pages, the bash completion and the
# package's documents, and a Debian package through CPack's DEB generator
# (`cmake --build <build dir> --target package`, or the `package` preset).
#
# The programs and the decoder module carry their own install() rules in
# their folders; everything here installs under the same GNU directories, so
# `cmake --install` and the package give one layout:
#   <bindir>/kestrix, <bindir>/kestrix-inspect
#   <libdir>/kestrix/kestrix-decoders.so   (found relative to the program)
#   <mandir>/man1/kestrix.1.gz, kestrix-inspect.1.gz
#   <datarootdir>/bash-completion/completions/kestrix, kestrix-inspect
#   <docdir>/copyright, changelog.gz
# The package installs under /usr; its version is the project's version, and
# packaging/changelog must open with an entry for it.

set(kestrix_pages kestrix)
set(kestrix_completions kestrix)
if(KESTRIX_BUILD_INSPECT)
  list(APPEND kestrix_pages kestrix-inspect)
  list(APPEND kestrix_completions kestrix-inspect)
endif()

# Files compressed as Debian wants them: gzip -9n (best, no name or time in
# the header), so the same source always gives the same bytes.
find_program(KESTRIX_GZIP gzip REQUIRED)
set(kestrix_gz_dir ${PROJECT_BINARY_DIR}/gz)
function(kestrix_gzip source name out_var)
  set(out ${kestrix_gz_dir}/${name}.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kestrix_gz_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${kestrix_gz_dir}/${name}
    COMMAND ${KESTRIX_GZIP} -9nf ${kestrix_gz_dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

set(kestrix_gz_files)
# The pages name the version in their footer.
foreach(page IN LISTS kestrix_pages)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  kestrix_gzip(${PROJECT_BINARY_DIR}/man/${page}.1 ${page}.1 gz)
  list(APPEND kestrix_gz_files ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
kestrix_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog changelog changelog_gz)
list(APPEND kestrix_gz_files ${changelog_gz})
add_custom_target(kestrix_compressed_docs ALL DEPENDS ${kestrix_gz_files})

foreach(name IN LISTS kestrix_completions)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/${name}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog's newest entry names the version being packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog kestrix_changelog_top LIMIT_COUNT 1)
if(NOT kestrix_changelog_top MATCHES "^kestrix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog opens with '${kestrix_changelog_top}'; "
          "its newest entry must be for version ${PROJECT_VERSION} (project())")
endif()

# Directories made by the install get the usual 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kestrix developers")
# A placeholder address (example.org is reserved for examples): replace it
# with a real one before the package is published.
set(CPACK_PACKAGE_CONTACT "kestrix developers <kestrix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a movie into CD-audio tracks for a disc player")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"kestrix converts a movie (any file FFmpeg opens) into numbered CD-audio WAV
tracks whose sample data carries the pictures and the sound, nine frames a
second, for a player that shows the movie from an audio CD.

kestrix-inspect checks the tracks (also tracks ripped back from a disc, and
CUE/BIN disc images), previews frames and contact sheets, plans the discs
with cdrdao TOC and CUE sheets, and rebuilds the sound or the movie from them.")
# (No line of the description may start with a dot: Debian reads that as a
# control statement.)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)          # kestrix_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)           # Depends from the binaries
# ...and the font text subtitles are drawn in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
# A build configured otherwise than the `package` preset still packages, but
# says what differs: programs that also look into their build tree (the
# default), or a prefix other than /usr, whose plain "lib"
# puts the module in /usr/lib/kestrix, where CPack adds needless ldconfig
# calls (lintian warns).
set(kestrix_package_differs)
if(KESTRIX_BUILD_TREE_DECODERS)
  list(APPEND kestrix_package_differs
       "its programs also look for the decoder module in ${PROJECT_BINARY_DIR}")
endif()
if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  list(APPEND kestrix_package_differs
       "it is configured for ${CMAKE_INSTALL_PREFIX}, not /usr (ldconfig calls in the package)")
endif()
if(kestrix_package_differs)
  list(JOIN kestrix_package_differs "; " kestrix_package_differs)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/kestrix-cpack-notice.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
       "message(WARNING \"kestrix: this build is not configured as the package should be: "
       "${kestrix_package_differs}. Package the 'package' preset's build instead.\")\n")
endif()
include(CPack)

# The pages format without a warning, and the completion completes.
if(KESTRIX_BUILD_TESTS)
  find_program(KESTRIX_GROFF groff)
  if(KESTRIX_GROFF)
    foreach(page IN LISTS kestrix_pages)
      add_test(NAME man_page_${page}
               COMMAND ${KESTRIX_GROFF} -man -ww -z ${PROJECT_BINARY_DIR}/man/${page}.1)
      set_tests_properties(man_page_${page} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
    endforeach()
  endif()
  if(EXISTS /usr/share/bash-completion/bash_completion AND KESTRIX_BUILD_INSPECT)
    add_test(NAME bash_completion COMMAND ${PROJECT_SOURCE_DIR}/completion/test-completion)
  endif()
endif()
