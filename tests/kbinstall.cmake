# Scenario tests of the installer on the simulated Windows platform; the
# kbinstall_sim library comes from kbinstall/CMakeLists.txt.
zlv_gtest(kbinstall_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kbinstall_test.cpp LIBS kbinstall_sim)
