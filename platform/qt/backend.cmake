# Qt back end of the ui part, and the regional settings as Qt reads them.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(tavrin_ui_qt STATIC
  ${CMAKE_CURRENT_LIST_DIR}/locale_qt.cpp
)
target_link_libraries(tavrin_ui_qt PUBLIC tavrin_platform PRIVATE Qt6::Widgets)
