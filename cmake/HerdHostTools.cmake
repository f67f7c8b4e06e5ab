# herdpack runs on the build machine: configure this same source tree for the host, tools only.
include(ExternalProject)
set(HERD_HOST_DIR ${CMAKE_BINARY_DIR}/host)
set(HERDPACK ${HERD_HOST_DIR}/packer/herdpack)
ExternalProject_Add(herd_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${HERD_HOST_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DHERD_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${HERD_HOST_DIR} --target herdpack
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${HERDPACK})
add_executable(herdpack_host IMPORTED GLOBAL)
set_target_properties(herdpack_host PROPERTIES IMPORTED_LOCATION ${HERDPACK})
add_dependencies(herdpack_host herd_host_tools)
