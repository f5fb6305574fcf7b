# POSIX back end: file system, clock, UTC-to-local, text conversions.
target_sources(tavrin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whole_file_posix.cpp
)
target_sources(tavrin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fs_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_request_posix.cpp
)
