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
  # No build time in the PE header. Loaded at a random address (a 64-bit one where the
  # system has room), with no data executable: mingw-w64's linker offers no more (no
  # control-flow guard, no CET flag), and its stack protector would load ADVAPI32.dll.
  target_link_options(pageindex PRIVATE -Wl,--no-insert-timestamp -Wl,--dynamicbase,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(pageindex PRIVATE -Wl,--high-entropy-va)
  endif()
else()
  # The C++ library inside, so that any glibc system runs the program; glibc itself and
  # libgcc_s stay shared: the locales behave as on the system, and the static unwinder
  # would need glibc 2.35 (_dl_find_object).
  target_link_options(pageindex PRIVATE -static-libstdc++)
  target_sources(pageindex PRIVATE src/platform/glibc_floor.cpp)
  # Hardened as Debian builds its own programs, and all of the program read-only once
  # it is loaded.
  target_compile_options(libpageindex PUBLIC -fPIE -fstack-protector-strong -D_FORTIFY_SOURCE=2)
  target_link_options(pageindex PRIVATE -pie -Wl,-z,relro,-z,now)
endif()
if(PAGEINDEX_SYSROOT)
  # Linked against the C library in PAGEINDEX_SYSROOT (an older one than this machine's,
  # see tools/release): its headers, start files and libraries take the place of this
  # machine's, while the compiler's own headers and libraries (its C++ library) stay.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -E -x c++ -v /dev/null
    OUTPUT_QUIET ERROR_VARIABLE search COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE ".*search starts here:\n(.*)End of search list.*" "\\1" search "${search}")
  string(REGEX MATCHALL "[^ \n]+" compiler_headers "${search}")
  list(FILTER compiler_headers INCLUDE REGEX "/c\\+\\+/|/gcc(-cross)?/[^/]+/[^/]+/include")
  set(headers -nostdinc)
  foreach(folder ${compiler_headers} ${PAGEINDEX_SYSROOT}/usr/include/${multiarch}
                 ${PAGEINDEX_SYSROOT}/usr/include)
    list(APPEND headers "SHELL:-isystem ${folder}")
  endforeach()
  target_compile_options(libpageindex PUBLIC ${headers}
    -ffile-prefix-map=${PAGEINDEX_SYSROOT}=/)
  set(libraries ${PAGEINDEX_SYSROOT}/lib/${multiarch} ${PAGEINDEX_SYSROOT}/usr/lib/${multiarch})
  list(TRANSFORM libraries PREPEND -L OUTPUT_VARIABLE library_options)
  list(JOIN libraries : library_path)
  target_link_options(pageindex PRIVATE --sysroot=${PAGEINDEX_SYSROOT}
    -B${PAGEINDEX_SYSROOT}/usr/lib/${multiarch} ${library_options} -Wl,-rpath-link,${library_path})
endif()

install(PROGRAMS $<TARGET_FILE:pageindex> DESTINATION ${PAGEINDEX_RELEASE_FOLDER})
install(FILES LICENSE DESTINATION ${PAGEINDEX_RELEASE_FOLDER})
# Only the examples of the archive's own system: the Task Scheduler's on Windows; the
# web servers' pages and settings, in folders of their own, are for Linux.
if(WIN32)
  file(GLOB windows_examples examples/*.cmd)
  install(FILES ${windows_examples} DESTINATION ${PAGEINDEX_RELEASE_FOLDER}/examples)
else()
  install(DIRECTORY examples DESTINATION ${PAGEINDEX_RELEASE_FOLDER} PATTERN "*.cmd" EXCLUDE)
endif()

# The users' README: what the archive holds, for which machine, of which version and
# commit, then the manual of the archive's system, which doc/system-manual.awk takes out
# of the repository's README, the one place of the program's rules. On Windows it is
# plain text that Notepad opens (doc/plain-text.awk), README.txt.
if(NOT PAGEINDEX_COMMIT)
  message(FATAL_ERROR "PAGEINDEX_COMMIT names no commit: tools/release builds the archives")
endif()
find_program(PAGEINDEX_AWK awk REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  README.md doc/system-manual.awk doc/plain-text.awk)
# awk in the C locale, which counts a line's length in bytes whatever the machine's.
function(run_awk script input output)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${PAGEINDEX_AWK} ${ARGN}
      -f ${CMAKE_SOURCE_DIR}/${script} ${input}
    OUTPUT_FILE ${output} RESULT_VARIABLE failed ERROR_VARIABLE message)
  if(failed)
    message(FATAL_ERROR "${script}: ${message}")
  endif()
endfunction()
file(READ README.md readme)
# The machine of the target, as the README's table of archives names it.
string(REGEX MATCH "\n\\| ([^|\n]+) \\| `pageindex-[^`]*-${PAGEINDEX_RELEASE_TARGET}\\.[a-z.]+` \\|"
       machine_row "${readme}")
if(NOT machine_row)
  message(FATAL_ERROR "README.md's table of archives has no row for ${PAGEINDEX_RELEASE_TARGET}")
endif()
set(PAGEINDEX_README_MACHINE "${CMAKE_MATCH_1}")
if(WIN32)
  set(system windows)
  set(PAGEINDEX_README_FILES [=[
- `pageindex.exe`: the program, one file that needs nothing installed beside it.
- `examples\windows-task.cmd`: a task of the Task Scheduler that runs the program (see
  [Readers and scheduled runs](#readers-and-scheduled-runs)).]=])
else()
  set(system linux)
  set(PAGEINDEX_README_FILES [=[
- `pageindex`: the program, one file that needs nothing but the C library beside it.
- `pageindex.1`: the manual page (`man ./pageindex.1`).
- `examples/`: running it on a schedule with cron or a systemd timer, and a page of
  your own that nginx, Apache httpd or Caddy puts the index into; each file says what
  to change for your own folder.]=])
endif()
run_awk(doc/system-manual.awk ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/manual.md -v manual=${system})
file(READ ${CMAKE_BINARY_DIR}/manual.md PAGEINDEX_README_MANUAL)
configure_file(doc/README.md.in ${CMAKE_BINARY_DIR}/README.md @ONLY)
if(WIN32)
  run_awk(doc/plain-text.awk ${CMAKE_BINARY_DIR}/README.md ${CMAKE_BINARY_DIR}/README.txt)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION ${PAGEINDEX_RELEASE_FOLDER})
else()
  install(FILES ${CMAKE_BINARY_DIR}/README.md DESTINATION ${PAGEINDEX_RELEASE_FOLDER})
endif()

if(NOT WIN32)
  configure_file(doc/pageindex.1.in ${CMAKE_BINARY_DIR}/pageindex.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pageindex.1 DESTINATION ${PAGEINDEX_RELEASE_FOLDER})
endif()
