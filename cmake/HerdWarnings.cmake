# Every target is built with warnings as errors; the Windows targets link statically so that the programs
# import only system DLLs.
add_library(herd_warnings INTERFACE)
target_compile_options(herd_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

if(WIN32)
  target_compile_definitions(herd_warnings INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_options(herd_warnings INTERFACE -static -static-libgcc -static-libstdc++)
  # Two builds of one commit, in any folders, give the same bytes: no link time in the PE header and no
  # build paths in the code (scripts/check-reproducible.sh proves it).
  target_link_options(herd_warnings INTERFACE -Wl,--no-insert-timestamp)
  target_compile_options(herd_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=;-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>)
elseif(HERD_SANITIZE)
  target_compile_options(herd_warnings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                         -fno-omit-frame-pointer)
  target_link_options(herd_warnings INTERFACE -fsanitize=address,undefined)
endif()
