# The emulated machine: display memory, graphics subset, run time, headless front end.
zlv_gtest(platform_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_display_test.cpp LIBS tutor_platform)
zlv_gtest(platform_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_text_test.cpp LIBS tutor_platform)
zlv_gtest(platform_dos_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_dos_test.cpp LIBS tutor_platform)
# The window front end, read back from SDL's software renderer on its dummy
# video driver (no display needed).
zlv_gtest(window_host_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_host_test.cpp LIBS tutor_platform PkgConfig::SDL2)
add_dependencies(window_host_test tutor font_data)
