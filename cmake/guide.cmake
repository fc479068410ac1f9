# Puts the user guide (docs/guide.md) into its page (frontend/guide.html), so
# that one self-contained file is both served at /guide and shipped beside
# velmora.exe. The Markdown goes in as escaped text; the page renders it.
# Called as: cmake -DTEMPLATE=guide.html -DMARKDOWN=guide.md -DOUT=file -P guide.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${TEMPLATE}" page)
file(READ "${MARKDOWN}" text)
string(REPLACE "&" "&amp;" text "${text}")
string(REPLACE "<" "&lt;" text "${text}")
string(REPLACE ">" "&gt;" text "${text}")
string(FIND "${page}" "@GUIDE_MARKDOWN@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} has no @GUIDE_MARKDOWN@ place for the guide")
endif()
string(REPLACE "@GUIDE_MARKDOWN@" "${text}" page "${page}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
