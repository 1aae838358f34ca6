# What `cmake --install <tree> --prefix P` puts in P: the library's header
# (with the headers it includes) in include/hwl, its static libraries with the
# simulated machine's in lib, and a CMake package, so that another project
# builds with find_package(hwl) and links hwl::hwl.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# hwl and every target of this project that its link brings along (the
# layers, the seam, the simulated machine and whatever that is made of).
set(HWL_EXPORTED "")
set(pending hwl)
while(pending)
  list(POP_FRONT pending target)
  list(APPEND HWL_EXPORTED ${target})
  set(used "")
  foreach(property INTERFACE_LINK_LIBRARIES LINK_LIBRARIES)
    get_target_property(listed ${target} ${property})
    if(listed)
      list(APPEND used ${listed})
    endif()
  endforeach()
  foreach(entry ${used})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
    string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" entry "${entry}")
    if(TARGET ${entry})
      get_target_property(aliased ${entry} ALIASED_TARGET)
      if(aliased)
        set(entry ${aliased})
      endif()
    endif()
    if(TARGET ${entry} AND NOT entry IN_LIST HWL_EXPORTED AND NOT entry IN_LIST pending)
      get_target_property(imported ${entry} IMPORTED)
      if(NOT imported)
        list(APPEND pending ${entry})
      endif()
    endif()
  endforeach()
endwhile()

# The tree's include folders serve the build only; the package has its own.
foreach(target ${HWL_EXPORTED})
  get_target_property(folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(folders)
    set(build_only "")
    foreach(folder ${folders})
      list(APPEND build_only "$<BUILD_INTERFACE:${folder}>")
    endforeach()
    set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${build_only}")
  endif()
endforeach()
target_include_directories(hwl INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/hwl>)

# A program that links the installed libraries is built as they were: 32-bit
# at a fixed address (their objects are not position-independent), and with
# the sanitizers' run-time when the tree has them. A link-time optimised tree
# holds compiler intermediate code that the program's link compiles.
target_compile_options(hwl INTERFACE $<INSTALL_INTERFACE:-m32>)
target_link_options(hwl INTERFACE "$<INSTALL_INTERFACE:-m32;-no-pie>")
if(QUILMET_SANITIZE)
  target_link_options(hwl INTERFACE "$<INSTALL_INTERFACE:-fsanitize=address,undefined>")
endif()
if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  target_link_options(hwl INTERFACE $<INSTALL_INTERFACE:-flto=auto>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # The false warnings the tree's own links silence (CMakeLists.txt).
    target_link_options(hwl INTERFACE
      "$<INSTALL_INTERFACE:-Wno-restrict;-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread>")
  endif()
endif()

install(TARGETS ${HWL_EXPORTED} EXPORT hwlTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT hwlTargets NAMESPACE hwl:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/hwl)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/hwlConfig.cmake.in ${CMAKE_BINARY_DIR}/hwlConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/hwl)
install(FILES ${CMAKE_BINARY_DIR}/hwlConfig.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/hwl)

# The public headers (src/hwl.h, and src/hwl_rdma.h beside it for the RDMA
# engine) and every header they include, followed when installing, so the
# set is always what the headers need today.
install(CODE "set(HWL_HEADER_SOURCE \"${CMAKE_SOURCE_DIR}/src\")
set(HWL_PUBLIC_HEADERS hwl.h hwl_rdma.h)
set(HWL_HEADER_DESTINATION \"${CMAKE_INSTALL_INCLUDEDIR}/hwl\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/HwlInstallHeaders.cmake)

# What an install copies, for builds that make only some targets (the release
# preset's): cmake --build <tree> --target hwl_package before installing.
add_custom_target(hwl_package)
add_dependencies(hwl_package ${HWL_EXPORTED})
