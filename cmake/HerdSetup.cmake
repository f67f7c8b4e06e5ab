# herd_add_setup_program(<target> CONFIG_SOURCE <file.cpp> [NO_LICENSE])
#
# Builds an unsealed setup program, ${CMAKE_CURRENT_BINARY_DIR}/<target>/SETUP.EXE, from the installer's code,
# its resources and one configuration source (normally the one herdpack generates from a product
# description). NO_LICENSE leaves the "License" template out of the resources, for the build variant that
# ends at once. Sealing (appending the catalogue trailer) and the disk layout come on top of it, in
# cmake/HerdProduct.cmake.
function(herd_add_setup_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_LICENSE" "CONFIG_SOURCE" "")
  if(NOT arg_CONFIG_SOURCE)
    message(FATAL_ERROR "herd_add_setup_program(${target}): CONFIG_SOURCE is required")
  endif()
  add_executable(${target} WIN32
    ${CMAKE_SOURCE_DIR}/setup/setup_main.cpp
    ${CMAKE_SOURCE_DIR}/screens/setup.rc
    ${arg_CONFIG_SOURCE})
  target_link_libraries(${target} PRIVATE herd_win)
  if(arg_NO_LICENSE)
    target_compile_definitions(${target} PRIVATE HERD_NO_LICENSE_TEMPLATE)
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME SETUP
    SUFFIX .EXE
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target})
  # windres looks for the artwork along the include path, not beside the script.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/screens)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/screens/setup.rc APPEND PROPERTY OBJECT_DEPENDS
    ${CMAKE_SOURCE_DIR}/screens/art/logo.bmp ${CMAKE_SOURCE_DIR}/screens/art/setup.ico
    ${CMAKE_SOURCE_DIR}/screens/setup.manifest)
endfunction()

# A setup program with the installer's own defaults, for scenarios that need no particular product.
herd_add_setup_program(setup_defaults CONFIG_SOURCE ${CMAKE_SOURCE_DIR}/setup/default_config.cpp)
herd_add_setup_program(setup_no_license CONFIG_SOURCE ${CMAKE_SOURCE_DIR}/setup/default_config.cpp NO_LICENSE)
