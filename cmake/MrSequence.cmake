# mr_add_sequence(NAME SOURCES src... [DEFINES def...])
#
# Builds one sequence from one set of sources, twice:
#   NAME            host plug-in (MODULE, no lib prefix) linked to mrfw_host
#   NAME_rt.o       relocatable real-time object (ld -r of the sources built with SEQ_REALTIME=1)
#   mrmeas_NAME     measurement driver linked with NAME_rt.o and mrfw_rt
#   NAME_objs_host, NAME_objs_rt   the object libraries, for unit tests
function(mr_add_sequence NAME)
  cmake_parse_arguments(SEQ "" "" "SOURCES;DEFINES" ${ARGN})

  foreach(flavour host rt)
    add_library(${NAME}_objs_${flavour} OBJECT ${SEQ_SOURCES})
    target_compile_definitions(${NAME}_objs_${flavour} PUBLIC ${SEQ_DEFINES})
    target_include_directories(${NAME}_objs_${flavour} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${NAME}_objs_${flavour} PUBLIC mrfw_${flavour})
  endforeach()
  set_target_properties(${NAME}_objs_host PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                     VISIBILITY_INLINES_HIDDEN ON)

  add_library(${NAME} MODULE $<TARGET_OBJECTS:${NAME}_objs_host>)
  set_target_properties(${NAME} PROPERTIES PREFIX "")
  target_link_libraries(${NAME} PRIVATE mrfw_host)
  target_link_options(${NAME} PRIVATE -Wl,-Bsymbolic)

  set(rt_object "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_rt.o")
  add_custom_command(
    OUTPUT "${rt_object}"
    COMMAND ${CMAKE_LINKER} -r -o "${rt_object}" $<TARGET_OBJECTS:${NAME}_objs_rt>
    DEPENDS $<TARGET_OBJECTS:${NAME}_objs_rt>
    COMMAND_EXPAND_LISTS
    COMMENT "Linking real-time object ${NAME}_rt.o")
  add_custom_target(${NAME}_rt ALL DEPENDS "${rt_object}")
  add_dependencies(${NAME}_rt ${NAME}_objs_rt)

  if(EXISTS "${PROJECT_SOURCE_DIR}/tools/meas_driver/main.cpp" AND TARGET mrfw_tools_rt)
    add_executable(mrmeas_${NAME} "${PROJECT_SOURCE_DIR}/tools/meas_driver/main.cpp" "${rt_object}")
    set_source_files_properties("${rt_object}" PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
    add_dependencies(mrmeas_${NAME} ${NAME}_rt)
    target_link_libraries(mrmeas_${NAME} PRIVATE mrfw_tools_rt mrfw_rt)
  endif()
endfunction()
