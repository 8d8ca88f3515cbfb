# The tutor's sources and compile settings: the one list the three trees that
# build the program use (tutor/CMakeLists.txt natively with g++, web/ with
# emscripten, fuzz/ with clang). Paths are relative to tutor/.
set(ZLV_TUTOR_DIR ${CMAKE_CURRENT_LIST_DIR})
file(STRINGS ${ZLV_TUTOR_DIR}/../VERSION ZLV_VERSION LIMIT_COUNT 1)

# What the program shares with the tools: the code-table file's layout
# (zlv_file.h) and the GB 2312 converter. Includes nothing.
set(ZLV_COMMON_SOURCES common/gb2312.cpp)
# The program's modules, over "platform/..." headers.
set(ZLV_CORE_SOURCES
  clearbox.cpp command_line.cpp face.cpp gen_menu.cpp getkey.cpp hanzi.cpp menu.cpp practice.cpp progress.cpp
  reader.cpp record.cpp report.cpp screen.cpp set.cpp sound.cpp splits.cpp szlv.cpp testfree.cpp testzlv.cpp
  user.cpp weak.cpp window.cpp zlv_tabl.cpp)
# main.
set(ZLV_MAIN_SOURCES testmain.cpp)
# The emulated machine; it includes nothing of tutor/ but common/.
set(ZLV_PLATFORM_SOURCES
  platform/bgi.cpp platform/display.cpp platform/dos.cpp platform/headless_host.cpp platform/host.cpp
  platform/text_cells.cpp)
# Screenshots (libpng); the browser has none.
set(ZLV_PNG_SOURCES platform/png.cpp)
# The front ends: the SDL window, and the browser's canvas (emscripten only).
set(ZLV_WINDOW_SOURCES platform/sdl_host.cpp)
set(ZLV_WEB_SOURCES platform/web_host.cpp)

# The version, and the installed data directory relative to the program's own
# (the program finds its data from there, under any prefix).
include(GNUInstallDirs)
set(ZLV_PACKAGE zelvan-tutor)
set(ZLV_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/${ZLV_PACKAGE})
file(RELATIVE_PATH ZLV_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/${ZLV_PACKAGE})
set(ZLV_PROGRAM_DEFINITIONS ZLV_VERSION="${ZLV_VERSION}" ZLV_DATA_FROM_BIN="${ZLV_DATA_FROM_BIN}")

# The program's own texts are GB 2312 bytes at run time. g++ converts its
# literals itself; clang knows only UTF-8, so its trees compile copies whose
# literals are GB 2312 already (gb_literals.py; the native suite checks that
# both ways give the same objects).
set(ZLV_GB_FLAGS -finput-charset=UTF-8 -fexec-charset=GB2312)

# zlv_gb_copies(OUT DIR dir SOURCES file ...): OUT is set to the copies under
# dir of the sources named and of every header of tutor/.
function(zlv_gb_copies out)
  cmake_parse_arguments(A "" "DIR" "SOURCES" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${ZLV_TUTOR_DIR}/gb_literals.py)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${ZLV_TUTOR_DIR} ${ZLV_TUTOR_DIR}/*.h)
  set(copies)
  foreach(f ${A_SOURCES} ${headers})
    get_filename_component(dir ${A_DIR}/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    add_custom_command(OUTPUT ${A_DIR}/${f}
      COMMAND Python3::Interpreter ${script} ${ZLV_TUTOR_DIR}/${f} ${A_DIR}/${f}
      DEPENDS ${ZLV_TUTOR_DIR}/${f} ${script} VERBATIM)
    list(APPEND copies ${A_DIR}/${f})
  endforeach()
  set(${out} ${copies} PARENT_SCOPE)
endfunction()
