# The Windows zip's documents: README.txt for Windows users, the licence and
# the manual pages as plain text, each with CR LF line ends, beside the two
# programs at the top of the zip's folder.
set(kadrix_dos_text ${CMAKE_CURRENT_LIST_DIR}/dos_text.cmake)
set(kadrix_windows_docs)
function(kadrix_dos_text_file in out)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -P ${kadrix_dos_text}
    DEPENDS ${in} ${kadrix_dos_text}
    COMMENT "Writing ${out} with CR LF line ends")
  set(kadrix_windows_docs ${kadrix_windows_docs} ${out} PARENT_SCOPE)
endfunction()
kadrix_dos_text_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${CMAKE_BINARY_DIR}/doc/README.txt)
kadrix_dos_text_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/doc/LICENSE.txt)

# The pages as groff formats them for a plain terminal, without bold and
# underlining (-P-cbou), in their Windows wording (-rwindows=1: paths,
# messages and the ways of the Windows build in place of the POSIX ones).
find_program(KADRIX_DOCS_GROFF groff)
if(KADRIX_DOCS_GROFF)
  foreach(page IN LISTS kadrix_pages)
    set(formatted ${CMAKE_BINARY_DIR}/doc/${page}.ascii)
    add_custom_command(OUTPUT ${formatted}
      COMMAND ${KADRIX_DOCS_GROFF} -rwindows=1 -man -Tascii -P-cbou ${CMAKE_BINARY_DIR}/doc/${page}.1 > ${formatted}
      DEPENDS ${CMAKE_BINARY_DIR}/doc/${page}.1
      COMMENT "Formatting the manual page ${page}.1 as text")
    kadrix_dos_text_file(${formatted} ${CMAKE_BINARY_DIR}/doc/${page}.txt)
  endforeach()
else()
  message(WARNING "groff is not installed (Debian: groff-base): the zip will hold no manual pages")
endif()
add_custom_target(kadrix_docs ALL DEPENDS ${kadrix_windows_docs})
install(FILES ${kadrix_windows_docs} DESTINATION .)
# The list README.txt's examples start from, with a DOS name; it is a DOS
# text already (code page 866, CR LF).
install(FILES ${PROJECT_SOURCE_DIR}/examples/boards.lst DESTINATION . RENAME BOARDS.LST)
