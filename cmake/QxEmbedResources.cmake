# qx_embed_resources(<target> ACCESSOR <function> ENTRIES <type> <name> <file> ...)
#
# Compiles files into <target> as module resources (platform/core/Resources.h):
# each file becomes a byte array, generated at build time from its bytes (never
# through string literals, so multi-byte text and CR LF stay exact), registered
# under the module's handle when the module is loaded. <function> is defined
# as `platform::ModuleHandle <function>()` returning that handle; calling it
# also keeps the generated object in a static library's link.
set(QX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QxEmbedResourcesScript.cmake)

function(qx_embed_resources target)
  cmake_parse_arguments(ARG "" "ACCESSOR" "ENTRIES" ${ARGN})
  list(LENGTH ARG_ENTRIES n)
  math(EXPR rest "${n} % 3")
  if(n EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "qx_embed_resources: ENTRIES takes triples of type, name and file")
  endif()
  set(manifest "")
  set(files "")
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET ARG_ENTRIES ${i} type)
    list(GET ARG_ENTRIES ${j} name)
    list(GET ARG_ENTRIES ${k} file)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND manifest "${type}|${name}|${file}\n")
    list(APPEND files ${file})
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(manifest_file ${dir}/manifest.txt)
  set(out ${dir}/${ARG_ACCESSOR}.cpp)
  file(CONFIGURE OUTPUT ${manifest_file} CONTENT "${manifest}" @ONLY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DOUT=${out} -DACCESSOR=${ARG_ACCESSOR}
            -P ${QX_EMBED_SCRIPT}
    DEPENDS ${files} ${manifest_file} ${QX_EMBED_SCRIPT}
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
