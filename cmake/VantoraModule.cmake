# vantora_add_module(<target> [SHARED] [NO_PCH]
#                    [SOURCES files...]   (default: every source in the folder)
#                    [LIBS libs...]       (linked PUBLIC)
#                    [PRIVATE_LIBS libs...]
#                    [INCLUDES dirs...])  (extra PUBLIC include dirs; the folder itself is one)
function(vantora_add_module target)
  cmake_parse_arguments(M "SHARED;NO_PCH" "" "SOURCES;LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
      ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
      ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  if(NOT M_SOURCES)
    return()   # an empty folder contributes nothing yet
  endif()
  if(M_SHARED)
    add_library(${target} SHARED ${M_SOURCES})
  else()
    add_library(${target} STATIC ${M_SOURCES})
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
    POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${M_INCLUDES})
  target_link_libraries(${target} PUBLIC ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  target_compile_definitions(${target} PRIVATE
    VANTORA_VERSION="${PROJECT_VERSION}")
  if(VANTORA_PCH AND NOT M_NO_PCH)
    vantora_qt_pch(${target})
  endif()
  if(VANTORA_UNITY)
    # the Qt and project headers a module's sources share are parsed once per batch
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${VANTORA_UNITY_BATCH})
  endif()
endfunction()

# Precompiled Qt headers for C++ sources of a target that links Qt.
function(vantora_qt_pch target)
  target_precompile_headers(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:<QtCore/QObject$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<QtCore/QString$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<QtCore/QList$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<QtCore/QMap$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<QtCore/QVariant$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<QtCore/QDebug$<ANGLE-R>>")
endfunction()

# vantora_add_executable(<target> [CONSOLE] SOURCES ... LIBS ...): a deliverable in bin/.
function(vantora_add_executable target)
  cmake_parse_arguments(E "NO_PCH" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${E_SOURCES})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_link_libraries(${target} PRIVATE ${E_LIBS})
  target_compile_definitions(${target} PRIVATE VANTORA_VERSION="${PROJECT_VERSION}")
endfunction()
