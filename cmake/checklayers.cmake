# cmake -DROOT=<source folder> -P checklayers.cmake
# Fails when a file includes a header of a folder it may not see: each code
# folder sees itself and the folders below it (interfaces <- app <- textures
# <- picture <- panels <- ui <- program), a plug-in sees only the interfaces
# and the streaming library sees only itself. The Texture base is the one
# part of textures/ a plug-in sees: the kit ships its source. Includes are resolved as the
# compiler does with quotes: beside the file first, then from the root.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "checklayers: ROOT not given")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(order interfaces app textures picture panels ui program)
set(visible_plugins interfaces plugins)
set(visible_vidstream vidstream)
set(plugin_kit_sources textures/texture.h textures/playbackclock.h)
set(below "")
foreach(folder IN LISTS order)
  list(APPEND below ${folder})
  set(visible_${folder} ${below})
endforeach()

set(folders ${order} plugins vidstream)
set(faults "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    get_filename_component(dir "${file}" DIRECTORY)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" target "${line}")
      if(EXISTS "${dir}/${target}")
        get_filename_component(resolved "${dir}/${target}" ABSOLUTE)
      else()
        get_filename_component(resolved "${ROOT}/${target}" ABSOLUTE)
      endif()
      file(RELATIVE_PATH relative "${ROOT}" "${resolved}")
      string(REGEX MATCH "^[^/]+" top "${relative}")
      if(folder STREQUAL "plugins" AND relative IN_LIST plugin_kit_sources)
        continue()
      endif()
      if(NOT top STREQUAL folder AND top IN_LIST folders AND NOT top IN_LIST visible_${folder})
        file(RELATIVE_PATH name "${ROOT}" "${file}")
        string(APPEND faults "\n  ${name} includes ${target}: ${folder}/ may not see ${top}/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the direction of the folders:${faults}")
endif()
