# Ten minutes of typing at 50 keys a second in both typing tests: every key
# handled, memory flat. Not in the sanitizer tree, whose allocator holds freed
# memory back on purpose, so that the peak grows with the run.
if(NOT ZLV_SANITIZE)
  zlv_gtest(long_typing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/long_typing_test.cpp LIBS shell_e2e typing)
  add_dependencies(long_typing_test tutor font_data code_table szlc)
endif()
