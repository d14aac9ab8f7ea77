# Run by the build (cmake -P) before morvalen_image_codecs is compiled: fails unless LIBRARY, the
# file OpenCV's image codecs are loaded from, defines the symbol that SOURCE loads cv::imencode by
# (its string constant encode_symbol, adjacent literals joined), so that a name that no longer
# matches the installed OpenCV stops the build instead of the first encoding. Touches STAMP once
# the name is found. NM: the nm program.
foreach(variable SOURCE LIBRARY NM STAMP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "OpenCvEncoderSymbol.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ ${SOURCE} text)
string(REGEX MATCH "encode_symbol =[^;]*;" declaration "${text}")
string(REGEX MATCHALL "\"[^\"]*\"" literals "${declaration}")
string(JOIN "" symbol ${literals})
string(REPLACE "\"" "" symbol "${symbol}")
if(symbol STREQUAL "")
  message(FATAL_ERROR "${SOURCE} declares no encode_symbol = \"...\"; the name of cv::imencode cannot be checked.")
endif()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIBRARY} failed (${result}): ${errors}")
endif()
# One symbol a line, "address type name", a versioned name followed by @.
string(FIND "${symbols}" " ${symbol}\n" plain)
string(FIND "${symbols}" " ${symbol}@" versioned)
if(plain EQUAL -1 AND versioned EQUAL -1)
  message(FATAL_ERROR
    "OpenCV's image codecs, ${LIBRARY}, define no symbol ${symbol}, the name by which ${SOURCE} "
    "loads cv::imencode. Write there the name that `nm -D --defined-only ${LIBRARY} | grep imencode` "
    "lists for cv::imencode(const String&, InputArray, std::vector<uchar>&, const std::vector<int>&).")
endif()
file(TOUCH ${STAMP})
