# kv_embed_resources(<target> [RESOURCE <type> <id> <file>]... [STRINGS <file>]...)
# Embeds files into <target> (an executable, so the registration is always
# linked): each RESOURCE is found at run time by FindResourceData(type, id),
# each STRINGS file ("<id> <text>" lines) feeds LoadString. Relative paths
# are taken from the calling folder.
set(KV_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KvResourcesGenerate.cmake")

function(kv_embed_resources target)
  set(entries "")
  set(inputs "")
  set(mode "")
  set(pending "")
  foreach(arg ${ARGN})
    if(arg STREQUAL "RESOURCE" OR arg STREQUAL "STRINGS")
      set(mode ${arg})
      set(pending "")
      continue()
    endif()
    if(mode STREQUAL "STRINGS")
      get_filename_component(path "${arg}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND entries "STRINGS|0|${path}")
      list(APPEND inputs "${path}")
    elseif(mode STREQUAL "RESOURCE")
      list(APPEND pending "${arg}")
      list(LENGTH pending count)
      if(count EQUAL 3)
        list(GET pending 0 type)
        list(GET pending 1 id)
        list(GET pending 2 file)
        get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND entries "${type}|${id}|${path}")
        list(APPEND inputs "${path}")
        set(pending "")
      endif()
    else()
      message(FATAL_ERROR "kv_embed_resources: expected RESOURCE or STRINGS, got ${arg}")
    endif()
  endforeach()
  string(REPLACE ";" "@" encoded "${entries}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DENTRIES=${encoded}" "-DNAME=${target}"
            -P "${KV_RESOURCES_SCRIPT}"
    DEPENDS ${inputs} "${KV_RESOURCES_SCRIPT}"
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE "${output}")
endfunction()

# kv_embed_ui_resources(<target> [RESOURCE ...]...)
# Embeds what resources/CMakeLists.txt builds (the symbol fonts "BINARY" 411
# and 412, the picture strips "PNG" by id) and the further resources given,
# as kv_embed_resources does; call it instead of kv_embed_resources.
function(kv_embed_ui_resources target)
  get_property(args GLOBAL PROPERTY KV_UI_RESOURCES)
  kv_embed_resources(${target} ${args} ${ARGN})
  add_dependencies(${target} kv_generated_resources)
endfunction()
