# Build-wide checks and the ThreadSanitizer build.
#
# Included by the top-level CMakeLists.txt before the folders are added.

# The core libraries: logic without a window, tested without one. None of
# them may link Qt Widgets, directly or through what it links; the check runs
# once every folder has defined its targets and fails the configuration.
set(ZV_CORE_LIBRARIES
  zv_resources zv_base zv_xml zv_records zv_imaging zvimaging zv_photos zv_net zv_order zv_ui_logic)

# Sets <out> to the chain of targets through which <target> reaches Qt
# Widgets, or to an empty text. <seen> names the targets already walked.
function(_zv_widgets_path target seen out)
  set(${out} "" PARENT_SCOPE)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  if(target STREQUAL "Qt6::Widgets")
    set(${out} ${target} PARENT_SCOPE)
    return()
  endif()
  list(FIND seen ${target} at)
  if(NOT at EQUAL -1)
    return()
  endif()
  list(APPEND seen ${target})
  set(links "")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  foreach(link IN LISTS links)
    # $<LINK_ONLY:x> still links x; other generator expressions are conditions
    # this check does not evaluate.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" link "${link}")
    if(link MATCHES "^\\$<")
      continue()
    endif()
    _zv_widgets_path(${link} "${seen}" path)
    if(path)
      set(${out} "${target} -> ${path}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(zv_check_core_layers)
  foreach(lib IN LISTS ZV_CORE_LIBRARIES)
    _zv_widgets_path(${lib} "" path)
    if(path)
      message(FATAL_ERROR "Core library ${lib} links Qt Widgets (${path}). "
                          "Widgets belong in the window libraries (e.g. zv_grids); "
                          "the core libraries stay window-free.")
    endif()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zv_check_core_layers)

# ThreadSanitizer: everything the project compiles is instrumented; Qt and
# the other system libraries are not, and cmake/tsan.supp names what of
# theirs the sanitizer cannot follow. scripts/test builds only the threaded
# tests this way (photo items, loader, imaging, the dispatch with its
# print-file workers) in a folder of its own.
if(ZV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # The imaging module picks its pixel loops by CPU at load time: their
  # resolvers run while the module is being relocated, before instrumented
  # code could reach the sanitizer's entry points. So the module stays
  # uninstrumented, like the system libraries; its callers are checked.
  function(zv_tsan_leave_module_alone)
    if(TARGET zvimaging)
      target_compile_options(zvimaging PRIVATE -fno-sanitize=thread)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zv_tsan_leave_module_alone)
endif()
