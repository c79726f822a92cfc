# The tools that the build runs to make sources: the CP932 tables (rpk_cp932_tables), the
# programs' Shift_JIS texts (rpk_sjis_literals) and the character generator (rpk_fontgen).
# Each is named as ${RPK_TOOL_<name>} where it runs: the target built here or, when RPK_HOST_TOOLS
# names the file of a build for the build machine (a cross build), the tool imported from there.
set(RPK_HOST_TOOL_NAMES rpk_cp932_tables rpk_sjis_literals rpk_fontgen)
if(RPK_HOST_TOOLS)
  include(${RPK_HOST_TOOLS})
endif()
foreach(tool ${RPK_HOST_TOOL_NAMES})
  if(RPK_HOST_TOOLS)
    if(NOT TARGET rpk_host::${tool})
      message(FATAL_ERROR "${RPK_HOST_TOOLS} has no tool ${tool}")
    endif()
    set(RPK_TOOL_${tool} rpk_host::${tool})
  else()
    set(RPK_TOOL_${tool} ${tool})
  endif()
endforeach()

# rpk_host_tool(name source... [LIBS lib...]): one of the tools, unless it is imported.
function(rpk_host_tool name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(RPK_HOST_TOOLS)
    return()
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# Writes rpk-host-tools.cmake into the build folder, for a cross build's RPK_HOST_TOOLS, and
# the target rpk_host_tools that builds the tools alone.
function(rpk_export_host_tools)
  if(RPK_HOST_TOOLS)
    return()
  endif()
  export(TARGETS ${RPK_HOST_TOOL_NAMES} NAMESPACE rpk_host::
    FILE ${PROJECT_BINARY_DIR}/rpk-host-tools.cmake)
  add_custom_target(rpk_host_tools DEPENDS ${RPK_HOST_TOOL_NAMES})
endfunction()
