# The locales the tests run under, built from the system's locale sources into
# the build tree so that no system-wide locale has to be installed.
set(PAGEINDEX_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
set(test_locales)

# Builds locale `name` (as LC_ALL names it, e.g. de_DE.UTF-8) from the locale source
# `source` (a name of the system's, or a file) in character set `charset`.
function(add_test_locale name source charset)
  set(localedef localedef --no-archive)
  # The C library reads locale files only in its own machine's byte order.
  if(CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
    list(APPEND localedef --big-endian)
  endif()
  set(output ${PAGEINDEX_LOCALE_DIR}/${name}/LC_CTYPE)
  set(depends)
  if(IS_ABSOLUTE ${source})
    set(depends DEPENDS ${source})
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PAGEINDEX_LOCALE_DIR}
    COMMAND ${localedef} -i ${source} -f ${charset} ${PAGEINDEX_LOCALE_DIR}/${name}
    ${depends}
    VERBATIM)
  set(test_locales ${test_locales} ${output} PARENT_SCOPE)
endfunction()

foreach(language C de_DE sv_SE en_US ja_JP)
  add_test_locale(${language}.UTF-8 ${language} UTF-8)
endforeach()
# One of the tests' own with an empty date separator.
add_test_locale(xx_NOSEP.UTF-8 ${CMAKE_SOURCE_DIR}/tests/locales/xx_NOSEP UTF-8)
# Latin-1 locales, where each byte of a name is a character: German, and one of the
# tests' own whose date separator lies beyond ASCII.
add_test_locale(de_DE.ISO-8859-1 de_DE ISO-8859-1)
add_test_locale(xx_MIDDOT.ISO-8859-1 ${CMAKE_SOURCE_DIR}/tests/locales/xx_MIDDOT ISO-8859-1)

add_custom_target(test_locales ALL DEPENDS ${test_locales})
