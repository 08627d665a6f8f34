# The locales the tests run under, built from the system's locale sources into
# the build tree so that no system-wide locale has to be installed.
set(PAGEINDEX_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
# The C library reads locale files only in its own machine's byte order.
set(localedef localedef --no-archive)
if(CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
  list(APPEND localedef --big-endian)
endif()
set(test_locales)
foreach(name C de_DE sv_SE en_US ja_JP)
  add_custom_command(OUTPUT ${PAGEINDEX_LOCALE_DIR}/${name}.UTF-8/LC_CTYPE
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PAGEINDEX_LOCALE_DIR}
    COMMAND ${localedef} -i ${name} -f UTF-8 ${PAGEINDEX_LOCALE_DIR}/${name}.UTF-8
    VERBATIM)
  list(APPEND test_locales ${PAGEINDEX_LOCALE_DIR}/${name}.UTF-8/LC_CTYPE)
endforeach()
add_custom_command(OUTPUT ${PAGEINDEX_LOCALE_DIR}/xx_NOSEP.UTF-8/LC_CTYPE
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PAGEINDEX_LOCALE_DIR}
  COMMAND ${localedef} -i ${CMAKE_SOURCE_DIR}/tests/locales/xx_NOSEP -f UTF-8
          ${PAGEINDEX_LOCALE_DIR}/xx_NOSEP.UTF-8
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/locales/xx_NOSEP
  VERBATIM)
list(APPEND test_locales ${PAGEINDEX_LOCALE_DIR}/xx_NOSEP.UTF-8/LC_CTYPE)
# Latin-1 locales, where each byte of a name is a character: German, and one of the
# tests' own whose date separator lies beyond ASCII.
add_custom_command(OUTPUT ${PAGEINDEX_LOCALE_DIR}/de_DE.ISO-8859-1/LC_CTYPE
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PAGEINDEX_LOCALE_DIR}
  COMMAND ${localedef} -i de_DE -f ISO-8859-1 ${PAGEINDEX_LOCALE_DIR}/de_DE.ISO-8859-1
  VERBATIM)
add_custom_command(OUTPUT ${PAGEINDEX_LOCALE_DIR}/xx_MIDDOT.ISO-8859-1/LC_CTYPE
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PAGEINDEX_LOCALE_DIR}
  COMMAND ${localedef} -i ${CMAKE_SOURCE_DIR}/tests/locales/xx_MIDDOT -f ISO-8859-1
          ${PAGEINDEX_LOCALE_DIR}/xx_MIDDOT.ISO-8859-1
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/locales/xx_MIDDOT
  VERBATIM)
list(APPEND test_locales ${PAGEINDEX_LOCALE_DIR}/de_DE.ISO-8859-1/LC_CTYPE
                         ${PAGEINDEX_LOCALE_DIR}/xx_MIDDOT.ISO-8859-1/LC_CTYPE)
add_custom_target(test_locales ALL DEPENDS ${test_locales})

