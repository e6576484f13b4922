# vx_embed_version_block(<target> PRODUCT_VERSION <a.b.c.d>
#                        [FILE_VERSION <a.b.c.d>] [COMPANY_NAME <text>]
#                        [FILE_DESCRIPTION <text>] [INTERNAL_NAME <text>]
#                        [COPYRIGHT <text>] [TRADEMARKS <text>]
#                        [ORIGINAL_FILENAME <text>] [PRODUCT_NAME <text>]
#                        [COMMENT <text>])
#
# Gives an executable or shared library a version block (the Windows
# VS_VERSIONINFO layout) in its ELF section ".vxversion", made at build time
# by vx_version_block_gen. The ten texts go to the string table 040904B0:
# CompanyName (default "velmo"), FileDescription, FileVersion (default the
# file version), InternalName (default the target name), LegalCopyright,
# LegalTrademarks, OriginalFilename (default the target's file name),
# ProductName, ProductVersion and Comment; a text not given and without
# default is left out of the table. FILE_VERSION defaults to PRODUCT_VERSION.
function(vx_embed_version_block target)
  # The clang check (VX_SYNTAX_CHECK) links nothing, so it cannot run the
  # generator; the block is no source it would check.
  if(VX_SYNTAX_CHECK)
    return()
  endif()
  set(texts FILE_VERSION COMPANY_NAME FILE_DESCRIPTION INTERNAL_NAME COPYRIGHT TRADEMARKS
            ORIGINAL_FILENAME PRODUCT_NAME COMMENT)
  cmake_parse_arguments(VB "" "PRODUCT_VERSION;${texts}" "" ${ARGN})
  if(NOT VB_PRODUCT_VERSION)
    message(FATAL_ERROR "vx_embed_version_block(${target}): PRODUCT_VERSION is required")
  endif()
  if(NOT DEFINED VB_FILE_VERSION)
    set(VB_FILE_VERSION ${VB_PRODUCT_VERSION})
  endif()
  if(NOT DEFINED VB_COMPANY_NAME)
    set(VB_COMPANY_NAME velmo)
  endif()
  if(NOT DEFINED VB_INTERNAL_NAME)
    set(VB_INTERNAL_NAME ${target})
  endif()
  if(NOT DEFINED VB_ORIGINAL_FILENAME)
    set(VB_ORIGINAL_FILENAME $<TARGET_FILE_NAME:${target}>)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(kind app)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(kind dll)
  else()
    message(FATAL_ERROR "vx_embed_version_block(${target}): only executables and shared libraries carry a block")
  endif()

  set(pairs)
  foreach(item IN ITEMS COMPANY_NAME:CompanyName FILE_DESCRIPTION:FileDescription FILE_VERSION:FileVersion
                        INTERNAL_NAME:InternalName COPYRIGHT:LegalCopyright TRADEMARKS:LegalTrademarks
                        ORIGINAL_FILENAME:OriginalFilename PRODUCT_NAME:ProductName
                        PRODUCT_VERSION:ProductVersion COMMENT:Comment)
    string(REPLACE ":" ";" parts ${item})
    list(GET parts 0 key)
    list(GET parts 1 name)
    if(DEFINED VB_${key})
      list(APPEND pairs "${name}=${VB_${key}}")
    endif()
  endforeach()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND vx_version_block_gen ${out} ${kind} ${VB_FILE_VERSION} ${VB_PRODUCT_VERSION} ${pairs}
    DEPENDS vx_version_block_gen
    COMMENT "Version block of ${target}"
    VERBATIM)
  # The block is a source of the target itself, so the linker always keeps it
  # (an object in a static library would be dropped as unreferenced).
  target_sources(${target} PRIVATE ${out})
endfunction()
