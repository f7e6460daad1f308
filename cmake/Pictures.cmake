# Renders the pictures of assets/ at build time into the files that
# src/ui/pictures.rc puts into ravo.exe:
#   state-NN.ico   state image NN at 16, 20, 24 and 32 pixels (16 scaled for
#                  100, 125, 150 and 200 %), from assets/state/NN-*.svg
#   help.ico       the help button's picture at the state images' sizes
#   program.ico    the program icon at 16 to 256 pixels (program-small.svg
#                  below 24 pixels, program.svg from 24 up; 256 kept as PNG)
#   logo-100.png, logo-200.png       the about box logo, 56 x 55 and 2x
#   splash-100.png, splash-200.png   the splash picture, 400 x 206 and 2x,
#                  with the version of src/core/Constants.h written into it
# Every PNG of a rendering stays in the folder, for tools/pictures/contact-sheet.py.
find_program(RAVO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(RAVO_ICOTOOL icotool REQUIRED)

set(RAVO_PICTURES_DIR ${CMAKE_BINARY_DIR}/pictures)
set(RAVO_ASSETS_DIR ${CMAKE_SOURCE_DIR}/assets)
file(MAKE_DIRECTORY ${RAVO_PICTURES_DIR})

# The state images in the order of their indices.
set(RAVO_STATE_IMAGES
    00-straight 01-sunglasses 02-angry 03-laugh 04-blush 05-devil 06-wink 07-sick
    08-open-mouth 09-smile 10-sad 11-laugh-closed-eyes 12-crossed-eyes-blue 13-astonished
    14-crossed-eyes-green 15-grin 16-wink-smirk 17-envelope 18-prohibited)
set(RAVO_STATE_IMAGE_SIZES 16 20 24 32)
set(RAVO_PROGRAM_ICON_SIZES 16 20 24 32 48 64 256)

# ravo_render(SVG PNG WIDTH HEIGHT): one rendering, remade when the source changes.
function(ravo_render svg png width height)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${RAVO_RSVG_CONVERT} --width ${width} --height ${height} --output ${png} ${svg}
                     DEPENDS ${svg} VERBATIM)
endfunction()

set(RAVO_PICTURES)

foreach(name IN LISTS RAVO_STATE_IMAGES)
  string(SUBSTRING ${name} 0 2 index)
  set(pngs)
  foreach(size IN LISTS RAVO_STATE_IMAGE_SIZES)
    set(png ${RAVO_PICTURES_DIR}/state-${index}-${size}.png)
    ravo_render(${RAVO_ASSETS_DIR}/state/${name}.svg ${png} ${size} ${size})
    list(APPEND pngs ${png})
  endforeach()
  set(ico ${RAVO_PICTURES_DIR}/state-${index}.ico)
  add_custom_command(OUTPUT ${ico} COMMAND ${RAVO_ICOTOOL} --create --output=${ico} ${pngs}
                     DEPENDS ${pngs} VERBATIM)
  list(APPEND RAVO_PICTURES ${ico})
endforeach()

# The help button's picture, at the state images' sizes.
set(pngs)
foreach(size IN LISTS RAVO_STATE_IMAGE_SIZES)
  set(png ${RAVO_PICTURES_DIR}/help-${size}.png)
  ravo_render(${RAVO_ASSETS_DIR}/help.svg ${png} ${size} ${size})
  list(APPEND pngs ${png})
endforeach()
add_custom_command(OUTPUT ${RAVO_PICTURES_DIR}/help.ico
                   COMMAND ${RAVO_ICOTOOL} --create --output=${RAVO_PICTURES_DIR}/help.ico ${pngs}
                   DEPENDS ${pngs} VERBATIM)
list(APPEND RAVO_PICTURES ${RAVO_PICTURES_DIR}/help.ico)

set(pngs)
set(raw)
foreach(size IN LISTS RAVO_PROGRAM_ICON_SIZES)
  set(png ${RAVO_PICTURES_DIR}/program-${size}.png)
  if(size LESS 24)
    ravo_render(${RAVO_ASSETS_DIR}/program-small.svg ${png} ${size} ${size})
  else()
    ravo_render(${RAVO_ASSETS_DIR}/program.svg ${png} ${size} ${size})
  endif()
  # The 256-pixel picture stays PNG inside the icon (as the shell expects);
  # the small ones become 32-bit bitmaps with alpha.
  if(size EQUAL 256)
    list(APPEND raw --raw=${png})
  else()
    list(APPEND pngs ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${RAVO_PICTURES_DIR}/program.ico
                   COMMAND ${RAVO_ICOTOOL} --create --output=${RAVO_PICTURES_DIR}/program.ico ${pngs} ${raw}
                   DEPENDS ${pngs} ${RAVO_PICTURES_DIR}/program-256.png VERBATIM)
list(APPEND RAVO_PICTURES ${RAVO_PICTURES_DIR}/program.ico)

foreach(scale 100 200)
  math(EXPR width "56 * ${scale} / 100")
  math(EXPR height "55 * ${scale} / 100")
  ravo_render(${RAVO_ASSETS_DIR}/logo.svg ${RAVO_PICTURES_DIR}/logo-${scale}.png ${width} ${height})
  list(APPEND RAVO_PICTURES ${RAVO_PICTURES_DIR}/logo-${scale}.png)
endforeach()

add_custom_command(OUTPUT ${RAVO_PICTURES_DIR}/splash.svg
                   COMMAND ${CMAKE_COMMAND} -DSOURCE=${RAVO_ASSETS_DIR}/splash.svg
                           -DHEADER=${CMAKE_SOURCE_DIR}/src/core/Constants.h
                           -DOUTPUT=${RAVO_PICTURES_DIR}/splash.svg -P ${CMAKE_SOURCE_DIR}/cmake/StampVersion.cmake
                   DEPENDS ${RAVO_ASSETS_DIR}/splash.svg ${CMAKE_SOURCE_DIR}/src/core/Constants.h
                           ${CMAKE_SOURCE_DIR}/cmake/StampVersion.cmake VERBATIM)
foreach(scale 100 200)
  math(EXPR width "400 * ${scale} / 100")
  math(EXPR height "206 * ${scale} / 100")
  ravo_render(${RAVO_PICTURES_DIR}/splash.svg ${RAVO_PICTURES_DIR}/splash-${scale}.png ${width} ${height})
  list(APPEND RAVO_PICTURES ${RAVO_PICTURES_DIR}/splash-${scale}.png)
endforeach()

# The resource script names the files without a folder; windres finds them here.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/ui/pictures.rc PROPERTIES
                            INCLUDE_DIRECTORIES ${RAVO_PICTURES_DIR}
                            OBJECT_DEPENDS "${RAVO_PICTURES}")

# cmake --build --preset windows --target pictures_sheet: every rendering on one
# page, build/windows/pictures/contact-sheet.png, to be looked at.
find_program(RAVO_PYTHON3 python3 REQUIRED)
add_custom_target(pictures_sheet
                  COMMAND ${RAVO_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/pictures/contact-sheet.py
                          ${RAVO_PICTURES_DIR} ${RAVO_PICTURES_DIR}/contact-sheet.png
                  DEPENDS ${RAVO_PICTURES} VERBATIM)
