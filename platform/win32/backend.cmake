# Win32 back end: file system, clock, UTC-to-local, text conversions and the
# regional settings, all through the wide calls. The window's back end has a
# fragment of its own.
target_sources(tavrin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locale_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fs_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_request_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whole_file_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wide.cpp
)
