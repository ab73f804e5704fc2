# quenwick_library(name folder [SHARED] [LINKS targets...])
# The library of one code folder. Its include root holds that folder alone, so
# "folder/file.h" resolves in this library and in those that link it, never in
# the libraries below: an upward include fails to compile. Shared when it has
# sources of its own (SHARED), else headers only; sources are added with
# target_sources in the folder's CMakeLists.txt.
function(quenwick_library name folder)
  cmake_parse_arguments(L "SHARED" "" "LINKS" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  if(L_SHARED)
    add_library(${name} SHARED)
    set(scope PUBLIC)
    target_precompile_headers(${name} PRIVATE
      <QObject> <QString> <QStringList> <QList> <QMap> <QVector> <QSharedPointer>
      <QSettings> <QDebug> <QDir> <QWidget> <QUuid> <QDataStream>)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} $<BUILD_INTERFACE:${root}>)
  target_link_libraries(${name} ${scope} ${L_LINKS})
endfunction()
