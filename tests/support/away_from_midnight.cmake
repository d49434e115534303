# Read by ctest before it runs any test. The programs under test run on the
# real clock, but a multi-node door started within a session's minutes of
# midnight asks its caller whether to play the short night that is left, and
# a test that runs across midnight meets the next day's maintenance: neither
# is what a test of something else expects. So a run started from 21:00 on
# takes a time zone six hours behind the machine's own (15:00 to 17:59 of the
# same day) for everything it starts: the door's dates still match the
# test's, durations stay real, and fixed times a test sets with libfaketime
# read as the test wrote them. RB_TEST_EVENING=real keeps the late clock.
# `cmake -DRB_PRINT_ZONE=1 -P` this file prints the zone (or nothing), for
# the suites that are not run by ctest.
if(NOT "$ENV{RB_TEST_EVENING}" STREQUAL "real")
  execute_process(COMMAND date +%H%z OUTPUT_VARIABLE rb_now OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rb_date_status)
  if(rb_date_status EQUAL 0 AND rb_now MATCHES "^([0-9][0-9])([+-])([0-9][0-9])([0-9][0-9])$")
    set(rb_hour ${CMAKE_MATCH_1})
    math(EXPR rb_east "${CMAKE_MATCH_3} * 60 + ${CMAKE_MATCH_4}")
    if(CMAKE_MATCH_2 STREQUAL "-")
      math(EXPR rb_east "0 - ${rb_east}")
    endif()
    if(rb_hour GREATER_EQUAL 21)
      # A POSIX zone counts minutes west of Greenwich.
      math(EXPR rb_west "360 - ${rb_east}")
      set(rb_sign "+")
      if(rb_west LESS 0)
        set(rb_sign "-")
        math(EXPR rb_west "0 - ${rb_west}")
      endif()
      math(EXPR rb_h "${rb_west} / 60")
      math(EXPR rb_m "${rb_west} % 60")
      if(rb_m LESS 10)
        set(rb_m "0${rb_m}")
      endif()
      set(ENV{TZ} "<RBT>${rb_sign}${rb_h}:${rb_m}")
      if(RB_PRINT_ZONE)
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo "$ENV{TZ}")
      endif()
    endif()
  endif()
endif()
