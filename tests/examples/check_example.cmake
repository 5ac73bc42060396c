# Runs an example script through tarvel-run in a scratch folder (examples may write files) and
# compares what it printed with the expected output; the run must end without an error.
set(work ${WORKDIR})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${RUNNER} ${OPTIONS} ${SCRIPT}
                WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REPLACE "\r\n" "\n" out "${out}")
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs\n--- expected\n${expected}\n--- got\n${out}\n--- stderr\n${err}")
endif()
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "exit code ${rc}\n${err}")
endif()
