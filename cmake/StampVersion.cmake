# cmake -DSOURCE=in.svg -DHEADER=Constants.h -DOUTPUT=out.svg -P StampVersion.cmake
# Copies an SVG and writes the program's version (kVersion of HEADER) as the
# text of its element id="version".
file(READ ${HEADER} header)
if(NOT header MATCHES "kVersion = \"([^\"]+)\"")
  message(FATAL_ERROR "${HEADER}: no kVersion")
endif()
set(version ${CMAKE_MATCH_1})
file(READ ${SOURCE} svg)
string(REGEX REPLACE "(id=\"version\"[^>]*>)[^<]*" "\\1${version}" stamped "${svg}")
if(NOT stamped MATCHES "id=\"version\"[^>]*>${version}<")
  message(FATAL_ERROR "${SOURCE}: no text element with id=\"version\"")
endif()
file(WRITE ${OUTPUT} "${stamped}")
