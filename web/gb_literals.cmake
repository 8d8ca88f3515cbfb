# clang knows no -fexec-charset=GB2312: the tutor's sources are compiled from
# copies under ZLV_GB whose literals are already GB 2312 (gb_literals.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZLV_GB ${CMAKE_BINARY_DIR}/gb)

# Sets OUT to the copies of every source and header of tutor/ but the ones
# named after it (paths relative to tutor/).
function(zlv_gb_sources out)
  set(src ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tutor)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gb_literals.py)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${src} ${src}/*.cpp ${src}/*.h)
  list(REMOVE_ITEM sources ${ARGN})
  set(compiled)
  foreach(f ${sources})
    add_custom_command(OUTPUT ${ZLV_GB}/${f}
      COMMAND Python3::Interpreter ${script} ${src}/${f} ${ZLV_GB}/${f}
      DEPENDS ${src}/${f} ${script} VERBATIM)
    list(APPEND compiled ${ZLV_GB}/${f})
  endforeach()
  file(MAKE_DIRECTORY ${ZLV_GB}/platform)
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()
