# The build's own epoch, in seconds since 1970: the moment this tree was
# configured, or SOURCE_DATE_EPOCH when the build is given one (a
# reproducible build). CMake's TIMESTAMP reads SOURCE_DATE_EPOCH itself.
# The programs take it as the earliest moment the clock can be right: a
# device whose clock reads later shows the time.
#
# Run as a script it prints the value: cmake -P cmake/BuildEpoch.cmake
function(orvell_build_epoch out)
  string(TIMESTAMP epoch "%s" UTC)
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orvell_build_epoch(epoch)
  message("${epoch}")
endif()
