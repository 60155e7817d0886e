# Shared build helpers. Every folder is one static library made of the
# sources in it; its GoogleTest cases live in <folder>/tests/.

# qv_library(<name> [QT] [DEPS <targets...>] [SOURCES <extra files...>])
# Globs *.cpp / *.h of the current folder (not recursive).
function(qv_library name)
  cmake_parse_arguments(A "QT" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(_all ${_src} ${A_SOURCES})
  list(FILTER _all INCLUDE REGEX "\\.cpp$")
  if(NOT _all)
    # A folder whose code has not landed yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${_src} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# qv_gtest(<name> [QT] [DEPS <targets...>] [SOURCES <files...>])
# One GoogleTest executable from tests/*.cpp of the current folder (or SOURCES).
# Tests run headless and find the simulator binary through QV_CAMSIM.
function(qv_gtest name)
  cmake_parse_arguments(A "QT" "" "DEPS;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(_src ${A_SOURCES})
  else()
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      QV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
      QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QV_CAMSIM="$<TARGET_FILE:qvcamsim>")
  add_dependencies(${name} qvcamsim)
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
