# Turns a text of the repository's simple form into a rich-text document,
# which word processors open under the name ".doc":
#   "# " title, "## " heading, "- " list item, four blanks: a code line,
#   other lines: paragraphs (one a line).
# cmake -DINPUT=text -DOUTPUT=document -P TextToRtf.cmake
file(READ "${INPUT}" text)
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "{" "\\{" text "${text}")
string(REPLACE "}" "\\}" text "${text}")
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^# (.*)")
    string(APPEND body "{\\pard\\sb0\\sa240\\b\\fs36 ${CMAKE_MATCH_1}\\par}\n")
  elseif(line MATCHES "^## (.*)")
    string(APPEND body "{\\pard\\sb240\\sa120\\b\\fs26 ${CMAKE_MATCH_1}\\par}\n")
  elseif(line MATCHES "^- (.*)")
    string(APPEND body "{\\pard\\li360\\fi-240\\sa60\\'95\\tab ${CMAKE_MATCH_1}\\par}\n")
  elseif(line MATCHES "^    (.*)")
    string(APPEND body "{\\pard\\li360\\sa60\\f1\\fs18 ${CMAKE_MATCH_1}\\par}\n")
  elseif(NOT line STREQUAL "")
    string(APPEND body "{\\pard\\sa120 ${line}\\par}\n")
  endif()
endforeach()
string(REPLACE "<semicolon>" ";" body "${body}")
file(WRITE "${OUTPUT}"
  "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
  "{\\fonttbl{\\f0\\fswiss Verdana;}{\\f1\\fmodern Courier New;}}\n"
  "\\fs20\n${body}}\n")
