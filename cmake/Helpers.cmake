# zorva_folder_lib(NAME): static library zorva_NAME from every .cpp in the
# calling folder (and generated sources passed as extra arguments), linking
# the checker folder below it.
function(zorva_folder_lib name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(all ${srcs} ${ARGN})
  if(NOT all)
    set(all ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(zorva_${name} STATIC ${all})
  target_compile_options(zorva_${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ZP_WARNINGS}>)
  set(dirs)
  foreach(d ${ZORVA_CHECKER_DIRS})
    list(APPEND dirs ${CMAKE_SOURCE_DIR}/checker/${d} ${CMAKE_BINARY_DIR}/checker/${d})
  endforeach()
  target_include_directories(zorva_${name} PUBLIC ${dirs} ${GMP_INCLUDE} ${Z3_INCLUDE})
  # Links the folder just below it in ZORVA_CHECKER_DIRS (and so all below).
  list(FIND ZORVA_CHECKER_DIRS ${name} at)
  if(at GREATER 0)
    math(EXPR below "${at} - 1")
    list(GET ZORVA_CHECKER_DIRS ${below} lower)
    target_link_libraries(zorva_${name} PUBLIC zorva_${lower})
  endif()
endfunction()

# zorva_generated(FILE...): quiet the warnings of generated sources.
function(zorva_generated)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()

# zorva_install_tool(TARGET RELPATH): copy the built tool to root/RELPATH.
function(zorva_install_tool target relpath)
  get_filename_component(dir ${ZORVA_TOOL_ROOT}/${relpath} DIRECTORY)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${ZORVA_TOOL_ROOT}/${relpath}
    VERBATIM)
endfunction()

# zorva_gtest(NAME SOURCES... LIBS libs...): a GoogleTest executable run by CTest.
function(zorva_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${ZP_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "ZORVA_BUILD=${CMAKE_BINARY_DIR}"
      ENVIRONMENT_MODIFICATION "ZORVA_SOURCE=set:${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
