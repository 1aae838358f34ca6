# Run at install time: copies the public headers (HWL_PUBLIC_HEADERS) from
# HWL_HEADER_SOURCE and, transitively, every header of that folder they
# include by a quoted name, keeping their relative paths, to
# HWL_HEADER_DESTINATION under the install prefix.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
set(installed "")
set(pending ${HWL_PUBLIC_HEADERS})
while(pending)
  list(POP_FRONT pending header)
  list(APPEND installed ${header})
  file(STRINGS ${HWL_HEADER_SOURCE}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" included "${line}")
    if(EXISTS ${HWL_HEADER_SOURCE}/${included} AND NOT included IN_LIST installed AND NOT included IN_LIST pending)
      list(APPEND pending ${included})
    endif()
  endforeach()
endwhile()
foreach(header ${installed})
  get_filename_component(folder ${CMAKE_INSTALL_PREFIX}/${HWL_HEADER_DESTINATION}/${header} DIRECTORY)
  file(INSTALL ${HWL_HEADER_SOURCE}/${header} DESTINATION ${folder})
endforeach()
cmake_policy(POP)
