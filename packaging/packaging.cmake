# Installing like any Linux program: `make install` (cmake --install, PREFIX
# and DESTDIR honoured) and the Debian package (`make deb`, CPack). The tutor
# finds its installed data relative to its own directory, so one build
# installs under any prefix and runs from a staged tree or an unpacked .deb.
include(GNUInstallDirs)
set(ZLV_PKG zelvan-tutor)
set(ZLV_PKG_DIR ${CMAKE_BINARY_DIR}/packaging)
set(ZLV_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/${ZLV_PKG})
set(ZLV_INSTALL_DOC ${CMAKE_INSTALL_DATADIR}/doc/${ZLV_PKG})
set(ZLV_ICON_SIZES 16 32 48 64 128 256)
file(MAKE_DIRECTORY ${ZLV_PKG_DIR})

file(RELATIVE_PATH _zlv_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/${ZLV_PKG})
target_compile_definitions(tutor_platform PRIVATE ZLV_DATA_FROM_BIN="${_zlv_data_from_bin}")

# The Windows installer is always installed: without it the install stops
# first and says why, rather than leaving it out of a package whose
# description names it.
set(_zlv_windows ${CMAKE_BINARY_DIR}/bin/kbinstall32.exe ${CMAKE_BINARY_DIR}/bin/kbinstall64.exe)
if(KB_MINGW32 AND KB_MINGW64)
  set(_zlv_why "build first (make install and make deb do)")
else()
  set(_zlv_why "mingw-w64 was not found when the build was configured (make install and make deb install it)")
endif()
foreach(f ${_zlv_windows})
  install(CODE "if(NOT EXISTS \"${f}\")
  message(FATAL_ERROR \"${f} is missing: ${_zlv_why}\")
endif()")
endforeach()

# Programs, every data file the build writes (build/data), the Windows installer.
install(TARGETS tutor szlc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/zelvan-tutor DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${ZLV_DATA_DIR}/ DESTINATION ${ZLV_INSTALL_DATA} PATTERN "*.tmp" EXCLUDE)
install(FILES ${_zlv_windows} DESTINATION ${ZLV_INSTALL_DATA}/windows)

# Desktop entry and the icon, one glyph of the tutor's own font.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zelvan-tutor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(_zlv_icons)
foreach(size ${ZLV_ICON_SIZES})
  set(png ${ZLV_PKG_DIR}/icons/${size}/zelvan-tutor.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZLV_PKG_DIR}/icons/${size}
    COMMAND mkicon ${ZLV_DATA_DIR}/X-RESTA.dat 字 ${size} ${png}
    DEPENDS mkicon font_data ${ZLV_DATA_DIR}/X-RESTA.dat
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND _zlv_icons ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages from the programs' own --help, so they never drift from them.
# Debian wants them, and the changelog, compressed with gzip -9n.
function(zlv_gzip in out)
  add_custom_command(OUTPUT ${out} COMMAND gzip -9nc ${in} > ${out} DEPENDS ${in})
endfunction()
set(_zlv_what_tutor "typing tutor for the Zelvan code for GB 2312 Chinese")
set(_zlv_what_szlc "compile, dump, check and measure Zelvan code tables")
set(_zlv_docs ${ZLV_PKG_DIR}/zelvan-tutor.1.gz ${ZLV_PKG_DIR}/changelog.gz)
foreach(prog tutor szlc)
  set(page ${ZLV_PKG_DIR}/${prog}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${prog}> -DNAME=${prog}
            -DWHAT=${_zlv_what_${prog}} -DVERSION=${PROJECT_VERSION} -DOUT=${page}
            -P ${CMAKE_CURRENT_LIST_DIR}/scripts/help2roff.cmake
    DEPENDS ${prog} ${CMAKE_CURRENT_LIST_DIR}/scripts/help2roff.cmake
    COMMENT "Man page ${prog}.1 from ${prog} --help"
    VERBATIM)
  zlv_gzip(${page} ${page}.gz)
  list(APPEND _zlv_docs ${page}.gz)
endforeach()
zlv_gzip(${CMAKE_CURRENT_LIST_DIR}/zelvan-tutor.1 ${ZLV_PKG_DIR}/zelvan-tutor.1.gz)
install(FILES ${ZLV_PKG_DIR}/tutor.1.gz ${ZLV_PKG_DIR}/szlc.1.gz ${ZLV_PKG_DIR}/zelvan-tutor.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Licences, the sources list and the changelog.
set(CPACK_PACKAGE_CONTACT "Zelvan tutor maintainers <maintainers@users.noreply.c-seed-d3e59b57.example>")
execute_process(COMMAND dpkg-query -W -f=\${Version} unifont
                OUTPUT_VARIABLE ZLV_UNIFONT_VERSION ERROR_QUIET)
if(NOT ZLV_UNIFONT_VERSION)
  set(ZLV_UNIFONT_VERSION "unknown")
endif()
string(TIMESTAMP ZLV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sources.txt.in ${ZLV_PKG_DIR}/sources.txt @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${ZLV_PKG_DIR}/changelog @ONLY)
zlv_gzip(${ZLV_PKG_DIR}/changelog ${ZLV_PKG_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${ZLV_PKG_DIR}/sources.txt
              ${ZLV_PKG_DIR}/changelog.gz DESTINATION ${ZLV_INSTALL_DOC})
add_custom_target(packaging_files ALL DEPENDS ${_zlv_icons} ${_zlv_docs})

# The Debian package. The window needs SDL2: dpkg-shlibdeps finds it while
# tutor links it; once tutor loads it at run time instead, the check made
# when cpack runs names it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZLV_PKG})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "typing tutor for the Zelvan shape code for Chinese")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A full-screen tutor that teaches and drills the Zelvan code, a shape-based\n"
    "keyboard code for the Chinese characters of GB 2312: tutorial pages, drills\n"
    "of code elements, characters and phrases, typing tests and a leaderboard.\n"
    "It draws its screens itself on an emulated CGA, EGA, VGA or Hercules display\n"
    "from its own dot-matrix font, in a window or headless.\n"
    "The Windows installer of the code's input method is included.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${ZLV_PKG_DIR}/cpack-sdl.cmake)
file(GENERATE OUTPUT ${ZLV_PKG_DIR}/cpack-sdl.cmake CONTENT
"execute_process(COMMAND objdump -p \"$<TARGET_FILE:tutor>\" OUTPUT_VARIABLE _needed)
if(NOT _needed MATCHES \"NEEDED +libSDL2\")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libsdl2-2.0-0)
endif()
")
# Packing and installing take what the build made: `make deb` and `make
# install` build first. Otherwise cpack would build an out-of-date tree
# itself, and in the test suite that rebuilds the programs and data under
# the tests running beside the package check.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
