# The bundled code table: data/zelvan-table.txt compiled into szl.dat and
# checked against the tutor's limits; a table that fails the check fails the build.
set(ZLV_TABLE_SRC ${CMAKE_SOURCE_DIR}/data/zelvan-table.txt)
set(ZLV_TABLE_DAT ${ZLV_DATA_DIR}/szl.dat)
add_custom_command(
  OUTPUT ${ZLV_TABLE_DAT}
  COMMAND szlc build ${ZLV_TABLE_SRC} -o ${ZLV_TABLE_DAT}.tmp
  COMMAND szlc check ${ZLV_TABLE_DAT}.tmp
  COMMAND ${CMAKE_COMMAND} -E rename ${ZLV_TABLE_DAT}.tmp ${ZLV_TABLE_DAT}
  DEPENDS szlc ${ZLV_TABLE_SRC}
  COMMENT "Compiling and checking the code table szl.dat"
  VERBATIM)
add_custom_target(code_table ALL DEPENDS ${ZLV_TABLE_DAT})
