# What the program loads at run time is linked by no target, so building the
# executable alone leaves it out. These functions gather it in one target.

# quenwick_loaded_library(target)
# Declares a library that the program opens by name from the application
# folder (as the video module is): the runnable target builds it.
function(quenwick_loaded_library target)
  set_property(GLOBAL APPEND PROPERTY QUENWICK_LOADED_LIBRARIES ${target})
endfunction()

# The plug-ins built into the application folder's "plugins" folder, below
# the folder given: the program loads every file there.
function(quenwick_plugins_below folder out)
  set(found)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(output ${target} LIBRARY_OUTPUT_DIRECTORY)
    if(type STREQUAL "MODULE_LIBRARY" AND output STREQUAL "${CMAKE_BINARY_DIR}/bin/plugins")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    quenwick_plugins_below(${subfolder} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# quenwick_runnable(name program)
# A target that builds the program and everything it loads at run time: the
# libraries declared with quenwick_loaded_library and every plug-in of the
# tree. Called once all folders that declare them are added.
function(quenwick_runnable name program)
  get_property(libraries GLOBAL PROPERTY QUENWICK_LOADED_LIBRARIES)
  quenwick_plugins_below(${PROJECT_SOURCE_DIR} plugins)
  add_custom_target(${name})
  add_dependencies(${name} ${program} ${libraries} ${plugins})
endfunction()
