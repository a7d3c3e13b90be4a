# The program's own art: the font and the three full-screen pictures are kept
# as editable sources under assets/ and compiled here, at build time, by two
# small host tools of ours into C++ sources under generated/assets/.
#
# Sets, for the including CMakeLists:
#   TAPESTRY_ASSET_SOURCES  the generated .cpp files (they define the symbols
#                           declared in display/assets.h)
#   TAPESTRY_WINDOW_ICON_SOURCE  the generated .cpp of the window's icon
#                           (declared in host/window_icon.h)
#   TAPESTRY_FONT_STANDINS_SOURCE  the generated .cpp of the font's Unicode
#                           stand-ins (declared in host/font_characters.h)
#   TAPESTRY_ICON_DIR       the desktop's icons, NxN/apps/tapestry.png
#   TAPESTRY_ASSET_TARGETS  the custom target that produces them

add_executable(tapestry_fontc ${CMAKE_SOURCE_DIR}/tools/fontc/fontc.cpp)
add_executable(tapestry_crunch ${CMAKE_SOURCE_DIR}/tools/crunch/crunch.cpp)
foreach(tool fontc crunch)
  target_include_directories(tapestry_${tool} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(tapestry_${tool} PROPERTIES
    OUTPUT_NAME ${tool}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()

set(_asset_out ${CMAKE_BINARY_DIR}/generated/assets)
file(MAKE_DIRECTORY ${_asset_out})

# The tools are built with the project's flags, sanitizers included; leak
# checking adds nothing to a run of a few milliseconds and is switched off
# so that a sanitizer build still compiles its assets everywhere.
set(_asset_env ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0)

set(_font_source ${CMAKE_SOURCE_DIR}/assets/font/tapestry.font)
# The font's Unicode stand-ins go to the hosts that show the screen as text.
set(TAPESTRY_FONT_STANDINS_SOURCE ${_asset_out}/program_font_standins.cpp)
add_custom_command(
  OUTPUT ${_asset_out}/program_font.cpp ${_asset_out}/program_font.bin ${TAPESTRY_FONT_STANDINS_SOURCE}
  COMMAND ${_asset_env} $<TARGET_FILE:tapestry_fontc> ${_font_source}
          ${_asset_out}/program_font.cpp ${_asset_out}/program_font.bin ${TAPESTRY_FONT_STANDINS_SOURCE}
  DEPENDS tapestry_fontc ${_font_source}
  COMMENT "Compiling the program font"
  VERBATIM)
set(TAPESTRY_ASSET_SOURCES ${_asset_out}/program_font.cpp)

foreach(screen browser help exit)
  string(SUBSTRING ${screen} 0 1 _first)
  string(TOUPPER ${_first} _first)
  string(SUBSTRING ${screen} 1 -1 _rest)
  set(_symbol k${_first}${_rest}Screen)
  set(_source ${CMAKE_SOURCE_DIR}/assets/screens/${screen}.bin)
  add_custom_command(
    OUTPUT ${_asset_out}/${screen}_screen.cpp ${_asset_out}/${screen}_screen.cru
    COMMAND ${_asset_env} $<TARGET_FILE:tapestry_crunch> ${_source}
            ${_asset_out}/${screen}_screen.cpp ${_symbol} ${_asset_out}/${screen}_screen.cru
    DEPENDS tapestry_crunch ${_source}
    COMMENT "Crunching the ${screen} screen"
    VERBATIM)
  list(APPEND TAPESTRY_ASSET_SOURCES ${_asset_out}/${screen}_screen.cpp)
endforeach()

# The icon: the desktop's sizes and the window's own, from one source.
add_executable(tapestry_iconc ${CMAKE_SOURCE_DIR}/tools/iconc/iconc.cpp ${CMAKE_SOURCE_DIR}/pc/bios_tables.cpp
  ${CMAKE_SOURCE_DIR}/pc/png.cpp)
target_include_directories(tapestry_iconc PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tapestry_iconc PRIVATE PNG::PNG)
set_target_properties(tapestry_iconc PROPERTIES OUTPUT_NAME iconc RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_icon_source ${CMAKE_SOURCE_DIR}/assets/icon/tapestry.icon)
set(TAPESTRY_ICON_DIR ${CMAKE_BINARY_DIR}/generated/icons)
set(TAPESTRY_WINDOW_ICON_SOURCE ${_asset_out}/window_icon.cpp)
add_custom_command(
  OUTPUT ${TAPESTRY_WINDOW_ICON_SOURCE} ${TAPESTRY_ICON_DIR}/16x16/apps/tapestry.png
  COMMAND ${_asset_env} $<TARGET_FILE:tapestry_iconc> ${_icon_source} ${TAPESTRY_ICON_DIR} ${TAPESTRY_WINDOW_ICON_SOURCE}
  DEPENDS tapestry_iconc ${_icon_source}
  COMMENT "Drawing the icon"
  VERBATIM)

add_custom_target(tapestry_assets DEPENDS ${TAPESTRY_ASSET_SOURCES} ${TAPESTRY_WINDOW_ICON_SOURCE}
                  ${TAPESTRY_FONT_STANDINS_SOURCE})
set(TAPESTRY_ASSET_TARGETS tapestry_assets)
