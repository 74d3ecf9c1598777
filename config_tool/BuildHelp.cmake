# Compiles help/veltrum.hhp with chmcmd in a scratch copy (chmcmd writes beside
# its project file) and puts veltrum.chm at OUTPUT.
# cmake -DCHMCMD=... -DSOURCE=<help dir> -DWORK=<scratch dir> -DOUTPUT=<chm> -P BuildHelp.cmake
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/ DESTINATION ${WORK})
execute_process(COMMAND ${CHMCMD} veltrum.hhp
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE log
  ERROR_VARIABLE log)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/veltrum.chm)
  message(FATAL_ERROR "chmcmd failed:\n${log}")
endif()
file(COPY_FILE ${WORK}/veltrum.chm ${OUTPUT})
