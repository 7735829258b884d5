# Import libraries whose DLL the system loads at the program's first call into it, not when
# the program starts: a run that never calls it does not carry the DLL's memory.
#
# yb_delay_import(TARGET DLL FUNCTION@ARGUMENT_BYTES...) makes TARGET, a library to link
# instead of the DLL's own import library. Each function carries the size of its arguments,
# which the 32-bit names of the system's functions end with; the 64-bit names have none.
function(yb_delay_import target dll)
  set(text "LIBRARY ${dll}\nEXPORTS\n")
  set(kept_stubs)
  foreach(function IN LISTS ARGN)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      string(REGEX REPLACE "@[0-9]+$" "" function "${function}")
    else()
      # The 32-bit linker drops the code of an import library's member whose stub nothing
      # calls by name; the program calls through the slot, which points into that code (the
      # loading stub), so the slot would be left 0. Naming each stub keeps it.
      list(APPEND kept_stubs "LINKER:-u,_${function}")
    endif()
    string(APPEND text "  ${function}\n")
  endforeach()
  set(folder ${CMAKE_BINARY_DIR}/delay-imports)
  set(def ${folder}/${target}.def)
  set(lib ${folder}/lib${target}.a)
  file(CONFIGURE OUTPUT ${def} CONTENT "${text}")
  set(kill_at)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kill_at --kill-at)
  endif()
  # Run in its folder: the library's internal names come from its file name, not the build's path.
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${target}.def --dllname ${dll} --output-delaylib lib${target}.a ${kill_at}
    WORKING_DIRECTORY ${folder} DEPENDS ${def} VERBATIM)
  add_custom_target(${target}_library DEPENDS ${lib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_library)
  target_link_libraries(${target} INTERFACE ${lib})
  target_link_options(${target} INTERFACE ${kept_stubs})
endfunction()
