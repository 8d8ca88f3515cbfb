# The tutor's shell end to end: login and register, menu bar, pick list,
# options, reader, personal record and leaderboard.
add_library(shell_e2e STATIC ${CMAKE_CURRENT_LIST_DIR}/shell_e2e.cpp)
target_include_directories(shell_e2e PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(shell_e2e PUBLIC e2e typing)
target_compile_definitions(shell_e2e PRIVATE
  ZLV_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZLV_DATA_DIR="${ZLV_DATA_DIR}"
  ZLV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZLV_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")

foreach(t login menu reader records register)
  zlv_gtest(${t}_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}_e2e_test.cpp LIBS shell_e2e)
  add_dependencies(${t}_e2e_test tutor font_data code_table help_data article_data)
endforeach()

# The pick list on its own, with lists the program does not have.
zlv_gtest(gen_menu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gen_menu_test.cpp LIBS tutor_env tutor_core)
# The register inside the program: saving beside another tutor, the board's
# order, a quit while the board is written.
zlv_gtest(user_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_test.cpp LIBS tutor_env tutor_core shell_e2e)
add_dependencies(user_test code_table help_data)
