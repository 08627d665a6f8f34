# A release build of the program for the archive of PAGEINDEX_RELEASE_TARGET: the same
# bytes from the same sources wherever and whenever it is built, stripped, and needing
# nothing a bare system of the target lacks. `cmake --install` lays out the archive's
# folder, pageindex-<version>-<target>/. tools/release makes every target's archive.
set(PAGEINDEX_RELEASE_FOLDER ${PROJECT_NAME}-${PROJECT_VERSION}-${PAGEINDEX_RELEASE_TARGET})

# No path of the build machine in the program.
target_compile_options(libpageindex PUBLIC
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
target_link_options(pageindex PRIVATE -s)
if(WIN32)
  # No build time in the PE header.
  target_link_options(pageindex PRIVATE -Wl,--no-insert-timestamp)
else()
  # The C++ library inside, so that any glibc system runs the program; glibc itself and
  # libgcc_s stay shared: the locales behave as on the system, and the static unwinder
  # would need glibc 2.35 (_dl_find_object).
  target_link_options(pageindex PRIVATE -static-libstdc++)
  target_sources(pageindex PRIVATE src/platform/glibc_floor.cpp)
endif()

install(PROGRAMS $<TARGET_FILE:pageindex> DESTINATION ${PAGEINDEX_RELEASE_FOLDER})
install(FILES LICENSE DESTINATION ${PAGEINDEX_RELEASE_FOLDER})
install(DIRECTORY examples DESTINATION ${PAGEINDEX_RELEASE_FOLDER})

# The users' README: what the archive holds and how to start, then the repository
# README's account of using the program and of its exit status, which stays the one
# place of those rules.
file(READ README.md readme)
function(readme_part first_heading next_heading result)
  string(FIND "${readme}" "${first_heading}\n" begin)
  string(FIND "${readme}" "${next_heading}\n" end)
  if(begin EQUAL -1 OR end LESS begin)
    message(FATAL_ERROR "README.md has no part from \"${first_heading}\" to \"${next_heading}\"")
  endif()
  math(EXPR length "${end} - ${begin}")
  string(SUBSTRING "${readme}" ${begin} ${length} part)
  set(${result} "${part}" PARENT_SCOPE)
endfunction()
readme_part("### Running it" "## On Windows" PAGEINDEX_README_USING)
readme_part("## Exit status and failure report" "## For developers" PAGEINDEX_README_EXIT_STATUS)
configure_file(doc/README.md.in ${CMAKE_BINARY_DIR}/README.md @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/README.md DESTINATION ${PAGEINDEX_RELEASE_FOLDER})

if(NOT WIN32)
  configure_file(doc/pageindex.1.in ${CMAKE_BINARY_DIR}/pageindex.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pageindex.1 DESTINATION ${PAGEINDEX_RELEASE_FOLDER})
endif()
