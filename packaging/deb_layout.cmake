# Run by cpack on the staged tree before each package is made. The .deb
# follows Debian's layout for a game: every program in /usr/games (the host
# starts the door from beside itself); the browser page's font is the system's.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE staged_bin LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(f ${staged_bin})
  get_filename_component(dir "${f}" DIRECTORY)
  get_filename_component(name "${f}" NAME)
  get_filename_component(usr "${dir}" DIRECTORY)
  file(MAKE_DIRECTORY "${usr}/games")
  file(RENAME "${f}" "${usr}/games/${name}")
endforeach()
# The server recipes and the units name the default prefix's paths
# (/usr/local); in the package they name the package's own, so a unit or a
# copied recipe starts the host.
file(GLOB_RECURSE recipes LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/ratlbone/examples/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/lib/systemd/system/*")
foreach(f ${recipes})
  file(READ "${f}" text)
  string(REPLACE "/usr/local/bin/" "/usr/games/" text "${text}")
  string(REPLACE "/usr/local/share/" "/usr/share/" text "${text}")
  file(WRITE "${f}" "${text}")
endforeach()
file(GLOB_RECURSE fonts "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/ratlbone/web/DejaVuSansMono.ttf")
foreach(f ${fonts})
  file(REMOVE "${f}")
  file(CREATE_LINK ../../fonts/truetype/dejavu/DejaVuSansMono.ttf "${f}" SYMBOLIC)
endforeach()
file(GLOB emptied LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin")
foreach(d ${emptied})
  file(GLOB left "${d}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${d}")
  endif()
endforeach()
