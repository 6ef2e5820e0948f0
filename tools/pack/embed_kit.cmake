# Writes OUT: the starter application's files and the kit's typings as C++
# string literals, so orvex-pack init needs nothing beside the program.
# Run with -DKIT=<kit folder> -DOUT=<file>.
set(files starter/preload.json starter/index.html starter/app.js starter/jsconfig.json orvex.d.ts)
set(text "// Generated from kit/ by embed_kit.cmake; edit the files there.\n")
foreach(file IN LISTS files)
  file(READ ${KIT}/${file} content)
  get_filename_component(name ${file} NAME)
  string(FIND "${content}" ")PAGE\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the literal's closing delimiter")
  endif()
  string(APPEND text "{\"${name}\", R\"PAGE(${content})PAGE\"},\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
