# herd_add_product_setup(<name> PRODUCT <product.toml> OUTPUT_DIR <dist dir>
#                        [NO_LICENSE] [NO_GROUP] [TEST_DISKS] [DISK_CAPACITY <bytes>] [MAIN <file.cpp>]
#                        [FILE <Name>=<path> ...] [TARGET_FILE <Name>=<target> ...]
#                        [SIGN <herdpack sign options>... [SIGN_ENV <VAR>=<value>...] [SIGN_DEPENDS <file>...]])
#
# Builds the shippable disk set of one product:
#   1. herdpack packs the product (the description plus the files it names) into volumes, the catalogue
#      trailer and the generated configuration source, in ${CMAKE_CURRENT_BINARY_DIR}/<name>-pack/;
#   2. herd_add_setup_program builds the unsealed setup program <name>_setup from that source
#      (NO_LICENSE, NO_GROUP and MAIN pass on: variants without the "License" or the "Group" template, or
#      with another process entry);
#   3. herdpack seals a copy of it with the trailer and the volumes are laid out on their disks:
#      <dist>/disk1/SETUP.EXE, <dist>/disk1/<first volume>, <dist>/disk2/<second>, <dist>/disk3/<third>;
#   4. herdpack fit checks that every disk's files fit it, the setup program's included: a setup program
#      that outgrew the reserve that the description keeps for it on disk 1 fails the build here.
# The custom target <name> (part of ALL) builds the lot.
#
# FILE gives the source of a file that the description leaves open (or overrides its source);
# TARGET_FILE does the same with a target built in this project, e.g. Herdsman.Exe=herdsman_exe.
# DISK_CAPACITY overrides the description's bytes per disk (at most three disks fit the installer).
# SIGN signs with Authenticode (herdpack sign, given these options: the certificate, --password-env, --timestamp):
# the TARGET_FILE programs before they are packed, and the sealed SETUP.EXE before the disks are checked (its
# signature weighs on disk 1). SIGN_ENV sets variables for the signing (such as the one --password-env names);
# SIGN_DEPENDS names the certificate files, so that a new certificate signs again.
# TEST_DISKS skips step 4, for a test product whose disks are too small for any setup program (a small archive
# that still needs three volumes, to exercise the installer's prompts for further disks).
# The generated configuration carries the real volume count and archive size unless the description sets
# VolumeCount or ExpectedArchiveSize itself.
#
# Example, a three-volume test product:
#   herd_add_product_setup(three_disks PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/three.toml
#                          OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/three-dist DISK_CAPACITY 20000 TEST_DISKS
#                          TARGET_FILE Herdsman.Exe=herdsman_exe UnInstal.Exe=uninstal_exe)

# Script mode, run by the build: copy the packed volumes onto their disk folders.
#   cmake -DHERD_LAYOUT_PACK_DIR=<pack dir> -DHERD_LAYOUT_OUTPUT_DIR=<dist dir> -P HerdProduct.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS ${HERD_LAYOUT_PACK_DIR}/volumes.txt volumes)
  set(disk 0)
  foreach(volume IN LISTS volumes)
    math(EXPR disk "${disk} + 1")
    file(MAKE_DIRECTORY ${HERD_LAYOUT_OUTPUT_DIR}/disk${disk})
    file(COPY_FILE ${HERD_LAYOUT_PACK_DIR}/${volume} ${HERD_LAYOUT_OUTPUT_DIR}/disk${disk}/${volume} ONLY_IF_DIFFERENT)
  endforeach()
  # A product that shrank to fewer volumes must not leave the old disks behind.
  math(EXPR disk "${disk} + 1")
  if(disk LESS_EQUAL 3)
    foreach(stale RANGE ${disk} 3)
      file(REMOVE_RECURSE ${HERD_LAYOUT_OUTPUT_DIR}/disk${stale})
    endforeach()
  endif()
  return()
endif()

set(HERD_PRODUCT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(herd_add_product_setup name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_LICENSE;NO_GROUP;TEST_DISKS" "PRODUCT;OUTPUT_DIR;DISK_CAPACITY;MAIN"
                        "FILE;TARGET_FILE;SIGN;SIGN_ENV;SIGN_DEPENDS")
  if(NOT arg_PRODUCT OR NOT arg_OUTPUT_DIR)
    message(FATAL_ERROR "herd_add_product_setup(${name}): PRODUCT and OUTPUT_DIR are required")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "herd_add_product_setup(${name}): unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(product ${arg_PRODUCT} ABSOLUTE)
  set(pack_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}-pack)
  set(config_source ${pack_dir}/setup_config.cpp)
  set(trailer ${pack_dir}/catalogue.trailer)
  # The programs that the payload carries are signed before packing, SETUP.EXE after sealing, with one command.
  set(sign_tool ${CMAKE_COMMAND} -E env ${arg_SIGN_ENV} ${HERDPACK} sign)

  set(pack_args)
  set(disk_args)
  set(pack_depends)
  foreach(file IN LISTS arg_FILE)
    list(APPEND pack_args --file ${file})
  endforeach()
  foreach(file IN LISTS arg_TARGET_FILE)
    if(NOT file MATCHES "^([^=]+)=(.+)$")
      message(FATAL_ERROR "herd_add_product_setup(${name}): TARGET_FILE wants Name=target, not ${file}")
    endif()
    if(arg_SIGN)
      # The signed copy is what ships; the build's own program stays unsigned.
      set(signed ${pack_dir}/signed/${CMAKE_MATCH_1})
      add_custom_command(OUTPUT ${signed}
        COMMAND ${sign_tool} $<TARGET_FILE:${CMAKE_MATCH_2}> -o ${signed} ${arg_SIGN}
        DEPENDS herd_host_tools ${HERDPACK} ${CMAKE_MATCH_2} $<TARGET_FILE:${CMAKE_MATCH_2}> ${arg_SIGN_DEPENDS}
        COMMENT "Signing ${CMAKE_MATCH_1} for ${name}"
        VERBATIM)
      list(APPEND pack_args --file ${CMAKE_MATCH_1}=${signed})
      list(APPEND pack_depends ${signed})
    else()
      list(APPEND pack_args --file ${CMAKE_MATCH_1}=$<TARGET_FILE:${CMAKE_MATCH_2}>)
      list(APPEND pack_depends ${CMAKE_MATCH_2} $<TARGET_FILE:${CMAKE_MATCH_2}>)
    endif()
  endforeach()
  if(arg_DISK_CAPACITY)
    list(APPEND disk_args --disk-capacity ${arg_DISK_CAPACITY})
  endif()

  # The depfile names the description's data files, so editing one repacks.
  add_custom_command(OUTPUT ${config_source} ${trailer}
    COMMAND ${HERDPACK} pack ${product} -o ${pack_dir} --depfile ${pack_dir}/pack.d ${pack_args} ${disk_args}
    DEPENDS herd_host_tools ${HERDPACK} ${product} ${pack_depends}
    DEPFILE ${pack_dir}/pack.d
    COMMENT "Packing ${name} from ${arg_PRODUCT}"
    VERBATIM)

  set(template_options)
  foreach(option NO_LICENSE NO_GROUP)
    if(arg_${option})
      list(APPEND template_options ${option})
    endif()
  endforeach()
  if(arg_MAIN)
    list(APPEND template_options MAIN ${arg_MAIN})
  endif()
  herd_add_setup_program(${name}_setup CONFIG_SOURCE ${config_source} ${template_options})

  set(fit_command)
  if(NOT arg_TEST_DISKS)
    set(fit_command COMMAND ${HERDPACK} fit ${arg_OUTPUT_DIR}/disk1/SETUP.EXE --against ${product} ${disk_args})
  endif()
  set(sign_command)
  if(arg_SIGN)
    set(sign_command COMMAND ${sign_tool} ${arg_OUTPUT_DIR}/disk1/SETUP.EXE ${arg_SIGN})
  endif()
  set(stamp ${pack_dir}/layout.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${HERDPACK} seal $<TARGET_FILE:${name}_setup> ${trailer} -o ${arg_OUTPUT_DIR}/disk1/SETUP.EXE
    ${sign_command}
    COMMAND ${CMAKE_COMMAND} -DHERD_LAYOUT_PACK_DIR=${pack_dir} -DHERD_LAYOUT_OUTPUT_DIR=${arg_OUTPUT_DIR}
            -P ${HERD_PRODUCT_SCRIPT}
    ${fit_command}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${name}_setup $<TARGET_FILE:${name}_setup> ${trailer} ${config_source} ${HERDPACK} ${arg_SIGN_DEPENDS}
    COMMENT "Sealing ${name}'s SETUP.EXE and laying out ${arg_OUTPUT_DIR}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${stamp})
endfunction()
