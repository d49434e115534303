# The Windows build (cmake/x86_64-w64-mingw32.cmake): ratlbone.exe and
# slbtool.exe, statically linked so they need nothing beside them, the
# default content, a .zip of them with the guide, and the tests of the
# Windows forms, with GoogleTest built from Debian's sources. The league's
# signatures need libsodium, which has no Windows build here: its word says
# so. ratlbone-host is for Linux servers.
file(GLOB RB_PLATFORM_SRC CONFIGURE_DEPENDS src/platform/*.cpp)
list(FILTER RB_PLATFORM_SRC EXCLUDE REGEX "_posix\\.cpp$")
add_library(rb_platform STATIC ${RB_PLATFORM_SRC})
target_include_directories(rb_platform PUBLIC src)
# Windows 8 and later (the clock's precise system time).
target_compile_definitions(rb_platform PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0602)
target_link_libraries(rb_platform PUBLIC ws2_32)
add_link_options(-static)

file(GLOB RB_DOOR_SRC CONFIGURE_DEPENDS src/door/*.cpp)
add_library(rb_door STATIC ${RB_DOOR_SRC})
target_link_libraries(rb_door PUBLIC rb_platform)
target_compile_definitions(rb_door PRIVATE RB_VERSION="${PROJECT_VERSION}")
file(GLOB RB_RECORDS_SRC CONFIGURE_DEPENDS src/records/*.cpp)
add_library(rb_records STATIC ${RB_RECORDS_SRC})
target_link_libraries(rb_records PUBLIC rb_door)
file(GLOB RB_APP_SRC CONFIGURE_DEPENDS src/game/*.cpp src/sysop/*.cpp)
add_library(rb_app STATIC ${RB_APP_SRC})
target_link_libraries(rb_app PUBLIC rb_records)
add_library(rb_league STATIC src/league/hooks_unavailable.cpp)
target_link_libraries(rb_league PUBLIC rb_records)
add_executable(ratlbone src/main.cpp)
target_link_libraries(ratlbone PRIVATE rb_app rb_league)
file(GLOB RB_TOOL_SRC CONFIGURE_DEPENDS tools/*.cpp)
list(REMOVE_ITEM RB_TOOL_SRC ${CMAKE_SOURCE_DIR}/tools/png.cpp)
add_executable(slbtool ${RB_TOOL_SRC})
target_link_libraries(slbtool PRIVATE rb_door)

# The default content, compiled by slbtool.exe under wine.
file(GLOB RB_SCREEN_SRC CONFIGURE_DEPENDS assets/screens/*)
set(RB_ASSETS ${CMAKE_BINARY_DIR}/assets)
file(GLOB RB_PLAIN_ASSETS CONFIGURE_DEPENDS assets/RATLBONE.*)
add_custom_command(
  OUTPUT ${RB_ASSETS}/RATLBONE.SLB
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RB_ASSETS}
  COMMAND slbtool build ${CMAKE_SOURCE_DIR}/assets/screens -o ${RB_ASSETS}/RATLBONE.SLB
  COMMAND ${CMAKE_COMMAND} -E copy ${RB_PLAIN_ASSETS} ${RB_ASSETS}
  DEPENDS slbtool ${RB_SCREEN_SRC} ${RB_PLAIN_ASSETS}
  COMMENT "Compiling the screen library")
set(RB_ZIP ${CMAKE_BINARY_DIR}/ratlbone-${PROJECT_VERSION}-windows-x64.zip)
set(RB_ZIP_DIR ${CMAKE_BINARY_DIR}/zip/RATLBONE)
add_custom_command(
  OUTPUT ${RB_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RB_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ratlbone> $<TARGET_FILE:slbtool> ${RB_ZIP_DIR}
  COMMAND ${CMAKE_STRIP} ${RB_ZIP_DIR}/ratlbone.exe ${RB_ZIP_DIR}/slbtool.exe
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${RB_ASSETS} ${RB_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/sysop-guide.md ${CMAKE_SOURCE_DIR}/LICENSE ${RB_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip ${CMAKE_COMMAND} -E tar cf ${RB_ZIP} --format=zip RATLBONE
  DEPENDS ratlbone slbtool ${RB_ASSETS}/RATLBONE.SLB docs/sysop-guide.md
  COMMENT "Packing the Windows .zip")
add_custom_target(windows_zip ALL DEPENDS ${RB_ZIP})

if(RB_TESTS)
  set(RB_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${RB_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
  add_executable(rb_tests
    tests/platform/files_windows_test.cpp
    tests/platform/clock_windows_test.cpp
    tests/platform/link_windows_test.cpp
    tests/platform/console_keys_windows_test.cpp
    tests/platform/cp437_test.cpp
    tests/platform/key_decoder_test.cpp
    tests/platform/screen_test.cpp
    tests/platform/telnet_test.cpp)
  target_include_directories(rb_tests PRIVATE tests)
  # The BBS the whole-process tests play the door under (tests/windows/).
  add_executable(bbs tests/windows/bbs.cpp)
  target_link_libraries(bbs PRIVATE ws2_32)
  target_link_libraries(rb_tests PRIVATE rb_platform gtest gtest_main)
  enable_testing()
  include(GoogleTest)
  gtest_discover_tests(rb_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 LABELS unit)
endif()
