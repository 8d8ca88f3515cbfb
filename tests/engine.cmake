# Input-code engine: code tables compiled by szlc, unit tests, and the
# headless driver that types into the engine through the real renderer.
set(ZLV_FIXTURE_DIR ${CMAKE_BINARY_DIR}/tests/fixtures)
file(MAKE_DIRECTORY ${ZLV_FIXTURE_DIR})
file(GLOB ZLV_ENGINE_TABLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/zlv-*.txt)
set(ZLV_ENGINE_DATS)
foreach(src ${ZLV_ENGINE_TABLES})
  get_filename_component(stem ${src} NAME_WE)
  set(dat ${ZLV_FIXTURE_DIR}/${stem}.dat)
  add_custom_command(OUTPUT ${dat} COMMAND szlc build ${src} -o ${dat} DEPENDS szlc ${src}
                     COMMENT "szlc build ${stem}")
  list(APPEND ZLV_ENGINE_DATS ${dat})
endforeach()
add_custom_target(engine_fixtures ALL DEPENDS ${ZLV_ENGINE_DATS})

add_executable(zlv_driver ${CMAKE_SOURCE_DIR}/tests/zlv_driver.cpp)
set_target_properties(zlv_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(zlv_driver PRIVATE tutor_core szlfile)

# Tests that link tutor_core are compiled to GB 2312 literals like the program;
# szlc_test keeps UTF-8 ones, as the text form is.
zlv_gtest(zlv_tabl_test SOURCES ${CMAKE_SOURCE_DIR}/tests/zlv_tabl_test.cpp LIBS tutor_core szlfile)
zlv_gtest(szlv_test SOURCES ${CMAKE_SOURCE_DIR}/tests/szlv_test.cpp LIBS tutor_env tutor_core szlfile)
zlv_gtest(szlc_test SOURCES ${CMAKE_SOURCE_DIR}/tests/szlc_test.cpp LIBS szlfile)
foreach(t zlv_tabl_test szlv_test szlc_test)
  target_compile_definitions(${t} PRIVATE ZLV_FIXTURE_DIR="${ZLV_FIXTURE_DIR}")
  add_dependencies(${t} engine_fixtures szlc zlv_driver)
endforeach()
add_dependencies(zlv_tabl_test code_table)

# The tutorial's examples typed through the engine on the bundled table.
zlv_gtest(tutorial_typing_test SOURCES ${CMAKE_SOURCE_DIR}/tests/tutorial_typing_test.cpp LIBS szlfile)
add_dependencies(tutorial_typing_test zlv_driver code_table)
