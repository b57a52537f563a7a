# What is installed: kadrix, and beside the programs the manual pages, the
# shell completions, and on Linux the Debian documents and the example list;
# on Windows the pages as text, a README for Windows users and the example
# list; the web page on both, when its build is given. Each page carries the version from project(): it is written into
# build/doc/ when the build is configured.

# `cmake --install` installs the build's own kadrix, with whatever settings
# `kadrix /C` stored in it (component kadrix_as_built). The packages take
# the copy with the shipped settings instead (component kadrix_shipped,
# which only CPack asks for: see packaging.cmake), stripped as CPack strips
# the targets.
install(TARGETS kadrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kadrix_as_built)
install(PROGRAMS ${KADRIX_PRISTINE} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kadrix${CMAKE_EXECUTABLE_SUFFIX}
        COMPONENT kadrix_shipped EXCLUDE_FROM_ALL)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kadrix${CMAKE_EXECUTABLE_SUFFIX}\"
                    RESULT_VARIABLE kadrix_strip_status)
    if(NOT kadrix_strip_status EQUAL 0)
      message(FATAL_ERROR \"${CMAKE_STRIP} could not strip kadrix\")
    endif()
  endif()" COMPONENT kadrix_shipped EXCLUDE_FROM_ALL)

set(kadrix_pages kadrix kadrix-show)
foreach(page IN LISTS kadrix_pages)
  configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.1 ${CMAKE_BINARY_DIR}/doc/${page}.1 @ONLY)
endforeach()

# The web page, built by the web preset into its own build folder: beside
# the programs on Windows, in /usr/share/kadrix on Linux. Set the folder for
# the packages to carry it.
set(KADRIX_WEB_BUILD_DIR "" CACHE PATH "The web preset's build folder, whose kadrix.html is installed and packaged")
if(KADRIX_WEB_BUILD_DIR)
  if(WIN32)
    set(kadrix_page_destination .)
  else()
    set(kadrix_page_destination ${CMAKE_INSTALL_DATADIR}/kadrix)
  endif()
  install(FILES ${KADRIX_WEB_BUILD_DIR}/kadrix.html DESTINATION ${kadrix_page_destination})
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_docs.cmake)
  return()
endif()

# The pages gzipped, as man finds them and as Debian installs them; -n keeps
# the name and time out of the file, so that each build gives the same bytes.
find_program(KADRIX_GZIP gzip REQUIRED)
set(kadrix_gzipped_pages)
foreach(page IN LISTS kadrix_pages)
  set(gz ${CMAKE_BINARY_DIR}/doc/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${KADRIX_GZIP} -9nc ${CMAKE_BINARY_DIR}/doc/${page}.1 > ${gz}
    DEPENDS ${CMAKE_BINARY_DIR}/doc/${page}.1
    COMMENT "Compressing the manual page ${page}.1")
  list(APPEND kadrix_gzipped_pages ${gz})
endforeach()
set(kadrix_changelog_gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${kadrix_changelog_gz}
  COMMAND ${KADRIX_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${kadrix_changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(kadrix_docs ALL DEPENDS ${kadrix_gzipped_pages} ${kadrix_changelog_gz})

# The changelog's newest entry is this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog kadrix_changelog_top LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
if(NOT kadrix_changelog_top MATCHES "^kadrix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${kadrix_changelog_top}\": "
                      "its first entry must be for version ${PROJECT_VERSION}, the one in project()")
endif()

install(FILES ${kadrix_gzipped_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${kadrix_changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The list the manual's examples start from, as Debian keeps examples.
install(FILES ${PROJECT_SOURCE_DIR}/examples/boards.lst DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# bash-completion finds them by the program's name, under
# /usr/share/bash-completion/completions and, for `--prefix ~/.local`,
# ~/.local/share/bash-completion/completions.
foreach(program kadrix kadrix-show)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${program}.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()
