# build/data/help.hlp, the tutorial and help sections of the tutor, and
# build/data/tutorial.txt, the same as UTF-8 text. Section 2 (the keyboard
# chart) and section 6 (worked examples) are generated from the code's layout
# and examples, checked against the code table; the other sections quote
# codes and splits from data/zelvan-splits.txt.
file(GLOB ZLV_HELP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/help/*.txt)
set(ZLV_HELP_TABLE ${CMAKE_SOURCE_DIR}/data/zelvan-table.txt)
set(ZLV_HELP_LAYOUT ${CMAKE_SOURCE_DIR}/data/zelvan-layout.txt)
set(ZLV_HELP_EXAMPLES ${CMAKE_SOURCE_DIR}/data/zelvan-examples.txt)
set(ZLV_HELP_SPLITS ${CMAKE_SOURCE_DIR}/data/zelvan-splits.txt)

add_custom_command(OUTPUT ${ZLV_DATA_DIR}/help.hlp ${ZLV_DATA_DIR}/tutorial.txt
  COMMAND mkhelp -o ${ZLV_DATA_DIR}/help.hlp --text ${ZLV_DATA_DIR}/tutorial.txt
          --table ${ZLV_HELP_TABLE} --layout ${ZLV_HELP_LAYOUT} --examples ${ZLV_HELP_EXAMPLES}
          --splits ${ZLV_HELP_SPLITS} ${ZLV_HELP_SOURCES}
  DEPENDS mkhelp ${ZLV_HELP_SOURCES} ${ZLV_HELP_TABLE} ${ZLV_HELP_LAYOUT} ${ZLV_HELP_EXAMPLES}
          ${ZLV_HELP_SPLITS}
  COMMENT "Building the tutorial help.hlp"
  VERBATIM)
add_custom_target(help_data ALL DEPENDS ${ZLV_DATA_DIR}/help.hlp)
