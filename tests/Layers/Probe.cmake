# One library's row of the layer table: the headers it allows compile with the library's include
# directories, and every other library's header is not found at all.
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-I")
string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" refused "${REFUSED}")
file(MAKE_DIRECTORY ${WORK})

# Preprocesses a file of the given text (what a layer decides is which headers are found, and the
# preprocessor finds them at a tenth of a compile's cost); code and output come back in <name>_code
# and <name>_output.
function(probe name text)
  set(file ${WORK}/${name}.cpp)
  file(WRITE ${file} "${text}")
  execute_process(COMMAND ${COMPILER} -std=c++20 -E -o /dev/null ${includes} ${file}
                  RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${name}_code ${code} PARENT_SCOPE)
  set(${name}_output "${output}" PARENT_SCOPE)
endfunction()

function(include_line header out)
  set(${out} "#include \"${header}\"\n" PARENT_SCOPE)
endfunction()

set(failures "")
# The allowed headers together, the quick path; one by one only to name the one that fails.
set(text "")
foreach(header IN LISTS allowed)
  include_line(${header} line)
  string(APPEND text "${line}")
endforeach()
probe(allowed "${text}")
if(NOT allowed_code EQUAL 0)
  foreach(header IN LISTS allowed)
    string(MAKE_C_IDENTIFIER "${header}" id)
    include_line(${header} line)
    probe(${id} "${line}")
    if(NOT ${id}_code EQUAL 0)
      string(APPEND failures "${LIBRARY} cannot include ${header}, which its row allows:\n${${id}_output}\n")
    endif()
  endforeach()
endif()

foreach(header IN LISTS refused)
  string(MAKE_C_IDENTIFIER "${header}" id)
  include_line(${header} line)
  probe(${id} "${line}")
  if(${id}_code EQUAL 0)
    string(APPEND failures "${LIBRARY} includes ${header}, which its row does not allow\n")
  elseif(NOT ${id}_output MATCHES "${header}: No such file or directory")
    # Failing for another reason (a broken command, a header found that fails) does not count.
    string(APPEND failures "${LIBRARY}: the probe of ${header} failed otherwise than not finding it:\n${${id}_output}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH allowed seen)
list(LENGTH refused unseen)
message(STATUS "${LIBRARY} sees the ${seen} libraries of its row (itself included) and none of the other ${unseen}")
