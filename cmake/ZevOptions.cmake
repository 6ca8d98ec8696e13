# Compiler settings shared by every target.
#  -fwrapv: 32-bit wrap-around of the engine's integer arithmetic is defined.
#  -ffp-contract=off: no fused multiply-add, so floating point gives the same
#   bits on every machine (recordings must replay exactly).
add_compile_options(-fwrapv -ffp-contract=off -fno-strict-aliasing)
add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-Wall> $<$<COMPILE_LANGUAGE:CXX,C>:-Wextra>)
# GCC 12 reports bogus out-of-bounds accesses inside std::vector's inlined
# copies at -O2 (GCC bugs 105651, 106199); the sanitizer build checks for real ones.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds> $<$<COMPILE_LANGUAGE:CXX>:-Wno-stringop-overflow>)
endif()
if(ZEV_WERROR)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-Werror>)
endif()
if(ZEV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ZEV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# zev_glob_sources(<var> <dir>...): the .cpp files of the given folders.
# Folders are globbed so that a new class file needs no edit of a shared list.
function(zev_glob_sources var)
  set(out)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND out ${found})
  endforeach()
  list(SORT out)
  set(${var} ${out} PARENT_SCOPE)
endfunction()
# Fuzz builds instrument every library for coverage, not only the targets,
# so that libFuzzer sees the branches of the readers it drives.
if(ZEV_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
