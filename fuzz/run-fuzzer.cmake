# Runs one fuzz target so that the same build always gives the same verdict: it replays
# the committed corpus, then explores RUNS inputs from seed 1, keeping what it finds in
# a work corpus that starts empty each time. A failing input is saved in WORK/artifacts.
# Two of libFuzzer's guides depend on more than the seed: the operands of recent
# comparisons (heap addresses among them) and a timed re-reading of the work corpus.
# Both are off here.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
execute_process(
  COMMAND ${FUZZER} -seed=1 -runs=${RUNS} -use_cmp=0 -reload=0 -print_final_stats=1
          -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${CORPUS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status}); the failing input is in ${WORK}/artifacts/. "
                      "Once the fault is mended, keep the input in ${CORPUS}/.")
endif()
