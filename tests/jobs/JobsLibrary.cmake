# The job record and job queue as one library for their test, fuzz targets and
# benchmark. The two sources are built in directly, so these do not depend on
# the rest of the service compiling. Where the platform layer or text
# preparation has no implementation yet, the stand-ins in stub/ take its place.
if(TARGET narrel_jobs_under_test)
  return()
endif()
get_filename_component(NARREL_JOBS_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(JOBS_SOURCES
  ${NARREL_JOBS_ROOT}/service/JobRecord.cpp
  ${NARREL_JOBS_ROOT}/service/JobQueue.cpp)
set(JOBS_INCLUDES ${NARREL_JOBS_ROOT}/service ${NARREL_JOBS_ROOT}/platform ${NARREL_JOBS_ROOT}/shared)
set(JOBS_LIBS Qt6::Core)

if(EXISTS ${NARREL_JOBS_ROOT}/platform/Files.cpp)
  list(APPEND JOBS_LIBS narrel_shared narrel_platform)
  if(NOT EXISTS ${NARREL_JOBS_ROOT}/platform/CodePage.cpp)
    list(APPEND JOBS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/stub/CodePageStub.cpp)
  endif()
else()
  list(APPEND JOBS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/stub/PlatformStub.cpp ${CMAKE_CURRENT_LIST_DIR}/stub/CodePageStub.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stub/SettingsStub.cpp ${CMAKE_CURRENT_LIST_DIR}/stub/TextPreparation.cpp)
  list(PREPEND JOBS_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/stub)
endif()

add_library(narrel_jobs_under_test STATIC ${JOBS_SOURCES})
target_include_directories(narrel_jobs_under_test PUBLIC ${JOBS_INCLUDES})
target_link_libraries(narrel_jobs_under_test PUBLIC ${JOBS_LIBS})
# libFuzzer needs coverage of the code under test, not only of the target itself.
if(NARREL_FUZZ)
  target_compile_options(narrel_jobs_under_test PRIVATE -fsanitize=fuzzer-no-link)
endif()
