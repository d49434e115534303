# The Windows build (cmake/x86_64-w64-mingw32.cmake): the platform pieces that
# have their Windows forms, statically linked so a program needs nothing
# beside it, and their tests, with GoogleTest built from Debian's sources.
set(RB_WINDOWS_PLATFORM errors c_number_windows clock clock_windows cp437 fake_link files files_windows
    key_decoder line_editor link_windows screen signals_windows telnet)
list(TRANSFORM RB_WINDOWS_PLATFORM PREPEND ${CMAKE_SOURCE_DIR}/src/platform/)
list(TRANSFORM RB_WINDOWS_PLATFORM APPEND .cpp)
add_library(rb_platform STATIC ${RB_WINDOWS_PLATFORM})
target_include_directories(rb_platform PUBLIC src)
# Windows 8 and later (the clock's precise system time).
target_compile_definitions(rb_platform PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0602)
target_link_libraries(rb_platform PUBLIC ws2_32)
add_link_options(-static)

if(RB_TESTS)
  set(RB_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${RB_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
  add_executable(rb_tests
    tests/platform/files_windows_test.cpp
    tests/platform/clock_windows_test.cpp
    tests/platform/link_windows_test.cpp
    tests/platform/cp437_test.cpp
    tests/platform/key_decoder_test.cpp
    tests/platform/screen_test.cpp
    tests/platform/telnet_test.cpp)
  target_include_directories(rb_tests PRIVATE tests)
  target_link_libraries(rb_tests PRIVATE rb_platform gtest gtest_main)
  enable_testing()
  include(GoogleTest)
  gtest_discover_tests(rb_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 LABELS unit)
endif()
