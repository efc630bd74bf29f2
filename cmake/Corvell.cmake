# Shared build helpers for corvell's own targets.

find_package(PkgConfig REQUIRED)
# The product binaries only see the media library headers; the libraries themselves are
# bound at run time. Test helpers may link them through corvell::media_linked.
pkg_check_modules(CORVELL_AV REQUIRED IMPORTED_TARGET
  libavcodec libavformat libavfilter libavutil libswscale libswresample libavdevice)
find_package(Threads REQUIRED)
pkg_check_modules(CORVELL_SDL REQUIRED IMPORTED_TARGET sdl2)

add_library(corvell_media_headers INTERFACE)
target_include_directories(corvell_media_headers INTERFACE ${CORVELL_AV_INCLUDE_DIRS} ${CORVELL_SDL_INCLUDE_DIRS})
add_library(corvell::media_headers ALIAS corvell_media_headers)

add_library(corvell_media_linked INTERFACE)
target_link_libraries(corvell_media_linked INTERFACE PkgConfig::CORVELL_AV)
add_library(corvell::media_linked ALIAS corvell_media_linked)

# Warnings are errors where we build (the presets and CI switch this on); a packager's plain
# build with another compiler or other flags is not stopped by a warning.
option(CORVELL_WERROR "Treat compiler warnings in corvell's own code as errors" OFF)

function(corvell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CORVELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The hardening a distribution gives its packages (the release preset switches this on): checked
# string and memory functions, stack protection, and relocations made read-only before the
# program runs (the media libraries are bound at run time by name, not through lazy binding).
option(CORVELL_HARDEN "Build with the hardening flags of distribution packages" OFF)
if(CORVELL_HARDEN)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# Install layout: programs in bin/, runtime data in share/corvell/. The programs look for the
# data relative to their own folder, so an installed tree can be moved to another prefix.
include(GNUInstallDirs)
set(CORVELL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/corvell)
file(RELATIVE_PATH CORVELL_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/corvell)

# A static library for one subsystem folder: corvell_add_library(name SOURCES ... DEPS ...)
function(corvell_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  corvell_warnings(${name})
endfunction()

# Lays out data/ beside the binaries, as the programs expect it below their working folder.
function(corvell_stage_runtime_data)
  file(MAKE_DIRECTORY ${PROJECT_SOURCE_DIR}/data)
  file(GLOB_RECURSE data_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
  set(stamp ${CMAKE_BINARY_DIR}/runtime.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVELL_RUNTIME_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data ${CORVELL_RUNTIME_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${data_files}
    COMMENT "Laying out runtime data")
  add_custom_target(corvell_runtime_data ALL DEPENDS ${stamp})
endfunction()
