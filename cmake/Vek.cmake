# vek_library(<target> [DEPS ...]): one static library of all sources in the calling folder.
function(vek_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Every engine library, in link order, for tests, tools and benchmarks.
set(VEK_ALL_LIBS vek_screens vek_shell vek_script vek_sound vek_imaging vek_foundation vek_platform
    CACHE INTERNAL "")

# vek_leak_check(<target>): in the sanitised builds, the program tells the leak checker
# which outside libraries' lasting allocations not to count (tools/sanitize).
function(vek_leak_check target)
  if(VEK_SANITIZE OR VEK_FUZZ)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/sanitize/LeakSuppressions.cpp)
  endif()
endfunction()
