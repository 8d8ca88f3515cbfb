# build/data/testtext.txt, the articles of the comprehensive test, one source
# a file in data/articles/, numbered in file-name order; every character is
# checked against the code table, so that each article can be typed.
file(GLOB ZLV_ARTICLE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/articles/*.txt)
list(SORT ZLV_ARTICLE_SOURCES)
set(ZLV_ARTICLE_TABLE ${CMAKE_SOURCE_DIR}/data/zelvan-table.txt)
add_custom_command(OUTPUT ${ZLV_DATA_DIR}/testtext.txt
  COMMAND mktext -o ${ZLV_DATA_DIR}/testtext.txt --table ${ZLV_ARTICLE_TABLE} ${ZLV_ARTICLE_SOURCES}
  DEPENDS mktext ${ZLV_ARTICLE_SOURCES} ${ZLV_ARTICLE_TABLE}
  COMMENT "Building the test articles testtext.txt"
  VERBATIM)
add_custom_target(article_data ALL DEPENDS ${ZLV_DATA_DIR}/testtext.txt)
