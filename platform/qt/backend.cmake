# Qt back end of the ui part, and the regional settings as Qt reads them.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(tavrin_ui_qt STATIC
  ${CMAKE_CURRENT_LIST_DIR}/busy_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locale_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_peer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_backend_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_file_ops_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_listing_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_list_view_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_view_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_view_qt.h
)
target_link_libraries(tavrin_ui_qt PUBLIC tavrin_platform PRIVATE Qt6::Widgets)
# The log view is a QObject of its own (its class name keys its accessible interface).
set_target_properties(tavrin_ui_qt PROPERTIES AUTOMOC ON)
