# lumen_embed_web_page(TARGET FOLDER FILE...): builds the page's files into TARGET as ofWebFindAsset's table
# (kit/web/ofWebPage.h). The first file is served at "/", the others at "/<name>". Editing a file regenerates
# the table at the next build.
function(lumen_embed_web_page target folder)
  set(generated ${CMAKE_BINARY_DIR}/generated/ofWebPageFiles.cpp)
  set(entries "")
  set(first TRUE)
  foreach(name ${ARGN})
    set(file ${folder}/${name})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} body)
    string(FIND "${body}" ")lumenpage\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} holds the embedding's delimiter")
    endif()
    get_filename_component(extension ${name} LAST_EXT)
    if(extension STREQUAL ".html")
      set(type "text/html; charset=utf-8")
    elseif(extension STREQUAL ".css")
      set(type "text/css; charset=utf-8")
    else()
      set(type "text/javascript; charset=utf-8")
    endif()
    if(first)
      set(path "/")
      set(first FALSE)
    else()
      set(path "/${name}")
    endif()
    string(APPEND entries "    {\"${path}\", \"${type}\", R\"lumenpage(${body})lumenpage\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${generated} CONTENT [=[
// The page's files, generated from kit/web/page by cmake/EmbedFiles.cmake.
#include "web/ofWebPage.h"

namespace {
const ofWebAsset assets[] = {
@entries@};
}

const ofWebAsset* ofWebFindAsset(std::string_view path) {
    for (const ofWebAsset& asset : assets) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}
]=] @ONLY)
  target_sources(${target} PRIVATE ${generated})
endfunction()
