# One static library per folder of src/, in the order below. A module may include only itself and
# the modules before it; tests/include_order.py enforces that.
set(ORVANTO_MODULE_ORDER
    foundation data ui net documents devices backoffice cashday sales closing integrations drivers
    payments cashmachines api app)

set(ORVANTO_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# GCC 12 reports out-of-bounds copies inside std::vector's own inlined code at -O2 that cannot
# happen; these two checks give only such false reports here.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ORVANTO_WARNINGS -Wno-array-bounds -Wno-stringop-overflow)
endif()

function(orvanto_compile_options target)
  target_compile_options(${target} PRIVATE ${ORVANTO_WARNINGS} -ffp-contract=off)
  if(ORVANTO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Links each module to the outside libraries it calls.
set(ORVANTO_LIBS_foundation ZLIB::ZLIB OpenSSL::Crypto OpenSSL::SSL PkgConfig::PCRE2 Threads::Threads)
set(ORVANTO_LIBS_ui PNG::PNG Freetype::Freetype X11::X11)
set(ORVANTO_LIBS_documents PkgConfig::QRENCODE)

function(orvanto_add_modules)
  set(previous "")
  foreach(module IN LISTS ORVANTO_MODULE_ORDER)
    set(dir ${PROJECT_SOURCE_DIR}/src/${module})
    if(NOT EXISTS ${dir})
      continue()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
    add_library(orvanto_${module} STATIC ${sources})
    target_include_directories(orvanto_${module} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    orvanto_compile_options(orvanto_${module})
    if(previous)
      target_link_libraries(orvanto_${module} PUBLIC ${previous})
    endif()
    if(ORVANTO_LIBS_${module})
      target_link_libraries(orvanto_${module} PUBLIC ${ORVANTO_LIBS_${module}})
    endif()
    # One precompiled header, built once and reused by every module and test program. Kept
    # private so that the small programs linking the modules do not each build a copy of their own.
    if(module STREQUAL "foundation")
      target_precompile_headers(orvanto_foundation PRIVATE
        <cstdint> <cstring> <cstdio> <cstdlib> <string_view> <vector> <memory> <optional> <functional>)
    else()
      target_precompile_headers(orvanto_${module} REUSE_FROM orvanto_foundation)
    endif()
    set(previous orvanto_${module})
    set_property(GLOBAL APPEND PROPERTY ORVANTO_MODULES ${module})
  endforeach()
  # Each module links everything below it, so the top one pulls in the whole program.
  add_library(orvanto_all INTERFACE)
  target_link_libraries(orvanto_all INTERFACE ${previous})
endfunction()
