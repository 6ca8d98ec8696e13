# Resource archives: a text script compiled by the resource compiler
# (tools/rescomp) at build time and embedded into a binary.
#
#   zev_add_resources(<target> <script> [DEPENDS <file>...] [INCLUDE_DIRS <folder>...])
#
# compiles <script> (relative to the calling folder) into an archive image,
# embeds it into <target> with an assembler .incbin, and links the resource
# code, so that plat::ModuleResources() called from code of that binary finds
# it.  The files the script names are tracked by the compiler's dependency
# file; DEPENDS adds others (files made by other build steps, say).
#
# <target> is an executable, a shared library or an object library (then each
# binary made from its objects carries the archive).  Call it in the folder
# that makes the target.  A binary holds one archive: a second call for the
# same binary fails to link.
function(zev_add_resources target script)
  cmake_parse_arguments(R "" "" "DEPENDS;INCLUDE_DIRS" ${ARGN})
  if(R_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zev_add_resources: unexpected arguments ${R_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources)
  set(archive ${out_dir}/${target}.zres)
  set(asm ${out_dir}/${target}_resources.S)
  set(include_args)
  foreach(dir ${R_INCLUDE_DIRS})
    list(APPEND include_args --include-dir ${dir})
  endforeach()

  add_custom_command(
    OUTPUT ${archive}
    COMMAND rescomp ${script_path} ${archive} --depfile ${archive}.d ${include_args}
    DEPENDS rescomp ${script_path} ${R_DEPENDS}
    DEPFILE ${archive}.d
    COMMENT "Compiling resources of ${target}"
    VERBATIM)

  # The archive behind a u64 byte count, hidden so that each binary sees its own.
  string(REPLACE "\\" "\\\\" incbin_path "${archive}")
  string(REPLACE "\"" "\\\"" incbin_path "${incbin_path}")
  file(CONFIGURE OUTPUT ${asm} CONTENT "/* The resource archive of ${target} (made by zev_add_resources). */
    .section .rodata.zev_resources,\"a\",@progbits
    .balign 16
    .globl zev_resource_blob
    .hidden zev_resource_blob
    .type zev_resource_blob, @object
zev_resource_blob:
    .quad 2f - 1f
1:
    .incbin \"${incbin_path}\"
2:
    .size zev_resource_blob, . - zev_resource_blob
    .section .note.GNU-stack,\"\",@progbits
" @ONLY)

  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${archive})
  target_sources(${target} PRIVATE ${asm} ${archive})
  target_link_libraries(${target} PRIVATE zev_platform_resources)
endfunction()
