# herd_add_product_setup(<name> PRODUCT <product.toml> OUTPUT_DIR <dist dir>
#                        [NO_LICENSE] [NO_GROUP] [TEST_DISKS] [DISK_CAPACITY <bytes>] [MAIN <file.cpp>]
#                        [FILE <Name>=<path> ...] [TARGET_FILE <Name>=<target> ...]
#                        [SIGN <herdpack sign options>... [SIGN_ENV <VAR>=<value>...] [SIGN_DEPENDS <file>...]])
#
# Builds the shippable disk set of one product the way a vendor does, with one `herdpack build` from this
# build's stubs (the setup program setup_defaults and the uninstaller uninstal_exe, each with the sample's
# record compiled in): herdpack writes the product's file list into the uninstaller stub (unless TARGET_FILE or
# FILE gives UnInstal.Exe), packs, writes the product's record into the setup stub, seals it, lays the volumes
# out on <dist>/disk1/ to disk3/ and checks that every disk fits, the setup program's included. It keeps the
# pack's by-products in ${CMAKE_CURRENT_BINARY_DIR}/<name>-pack/ (herdpack build --keep): the trailer, the
# unsealed SETUP.EXE and the uninstaller it made. The custom target <name> (part of ALL) builds the lot.
#
# NO_LICENSE, NO_GROUP and MAIN build a setup stub of the test variant <name>_setup (without the "License" or
# the "Group" template, or with another process entry) and build from that.
# FILE gives the source of a file that the description leaves open (or overrides its source);
# TARGET_FILE does the same with a target built in this project, e.g. Herdsman.Exe=herdsman_exe.
# DISK_CAPACITY overrides the description's bytes per disk (at most three disks fit the installer).
# SIGN signs with Authenticode (herdpack's sign options: the certificate, --password-env, --timestamp): the
# TARGET_FILE programs before they are packed, and, in herdpack build, the uninstaller it makes and the sealed
# SETUP.EXE. SIGN_ENV sets variables for the signing (such as the one --password-env names); SIGN_DEPENDS names
# the certificate files, so that a new certificate signs again.
# TEST_DISKS skips the fit, for a test product whose disks are too small for any setup program (a small archive
# that still needs three volumes, to exercise the installer's prompts for further disks).
#
# Example, a three-volume test product:
#   herd_add_product_setup(three_disks PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/three.toml
#                          OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/three-dist DISK_CAPACITY 20000 TEST_DISKS
#                          TARGET_FILE Herdsman.Exe=herdsman_exe)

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
  # The programs that the payload carries are signed before packing, SETUP.EXE after sealing, with one command.
  set(sign_tool ${CMAKE_COMMAND} -E env ${arg_SIGN_ENV} ${HERDPACK} sign)

  set(build_args)
  set(build_depends)
  foreach(file IN LISTS arg_FILE)
    list(APPEND build_args --file ${file})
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
      list(APPEND build_args --file ${CMAKE_MATCH_1}=${signed})
      list(APPEND build_depends ${signed})
    else()
      list(APPEND build_args --file ${CMAKE_MATCH_1}=$<TARGET_FILE:${CMAKE_MATCH_2}>)
      list(APPEND build_depends ${CMAKE_MATCH_2} $<TARGET_FILE:${CMAKE_MATCH_2}>)
    endif()
  endforeach()
  if(arg_DISK_CAPACITY)
    list(APPEND build_args --disk-capacity ${arg_DISK_CAPACITY})
  endif()
  if(arg_TEST_DISKS)
    list(APPEND build_args --no-fit)
  endif()
  if(arg_SIGN)
    list(APPEND build_args ${arg_SIGN})
  endif()

  set(setup_stub setup_defaults)
  if(arg_NO_LICENSE OR arg_NO_GROUP OR arg_MAIN)
    set(template_options)
    foreach(option NO_LICENSE NO_GROUP)
      if(arg_${option})
        list(APPEND template_options ${option})
      endif()
    endforeach()
    if(arg_MAIN)
      list(APPEND template_options MAIN ${arg_MAIN})
    endif()
    herd_add_setup_program(${name}_setup CONFIG_SOURCE ${HERD_SAMPLE_CONFIG_SOURCE} ${template_options})
    set(setup_stub ${name}_setup)
  endif()

  set(setup ${arg_OUTPUT_DIR}/disk1/SETUP.EXE)
  # The depfile names the description's data files, so editing one builds the disk set again.
  add_custom_command(OUTPUT ${setup} ${pack_dir}/catalogue.trailer
    COMMAND ${CMAKE_COMMAND} -E env ${arg_SIGN_ENV}
            ${HERDPACK} build ${product} --out ${arg_OUTPUT_DIR} --keep ${pack_dir}
            --setup-stub $<TARGET_FILE:${setup_stub}> --uninstaller-stub $<TARGET_FILE:uninstal_exe>
            --depfile ${pack_dir}/build.d ${build_args}
    DEPENDS herd_host_tools ${HERDPACK} ${product} ${setup_stub} $<TARGET_FILE:${setup_stub}>
            uninstal_exe $<TARGET_FILE:uninstal_exe> ${build_depends} ${arg_SIGN_DEPENDS}
    DEPFILE ${pack_dir}/build.d
    COMMENT "Building ${name}'s disk set in ${arg_OUTPUT_DIR} from ${arg_PRODUCT}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${setup})
endfunction()
