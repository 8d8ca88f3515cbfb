# The input methods of the desktop frameworks, written from the bundled code
# table by szlc export: build/input/rime (Rime's schema and dictionary) and
# build/input/fcitx5 (fcitx5's table input method, laid out as its data folder).
set(ZLV_INPUT_DIR ${CMAKE_BINARY_DIR}/input)
set(ZLV_INPUT_FILES ${ZLV_INPUT_DIR}/rime/zelvan.schema.yaml ${ZLV_INPUT_DIR}/rime/zelvan.dict.yaml
    ${ZLV_INPUT_DIR}/fcitx5/inputmethod/zelvan.conf ${ZLV_INPUT_DIR}/fcitx5/table/zelvan.main.dict)
add_custom_command(
  OUTPUT ${ZLV_INPUT_FILES}
  COMMAND szlc export --rime ${ZLV_INPUT_DIR}/rime --fcitx5 ${ZLV_INPUT_DIR}/fcitx5 ${ZLV_DATA_DIR}/szl.dat
  DEPENDS szlc ${ZLV_DATA_DIR}/szl.dat
  COMMENT "Writing the Rime schema and the fcitx5 table from szl.dat"
  VERBATIM)
add_custom_target(input_methods ALL DEPENDS ${ZLV_INPUT_FILES})
add_dependencies(input_methods code_table)
