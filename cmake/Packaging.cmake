# Installation and packages: `cmake --install` and CPack.
#
# Linux: the install tree is a root file system. The program lives in
# /usr/lib/tavrin and reads the config.ini beside it, a link to
# /etc/tavrin/config.ini, which the Debian package marks as a conffile: an
# upgrade keeps the administrator's settings. /usr/bin/tavrin links to the
# program; the menu entry, icons, systemd units and documentation go where the
# system looks for them. `cmake --install build` (as root) installs for real;
# `--prefix DIR` stages a root in DIR (whose config.ini link points at the
# real /etc, as links between top-level folders do in a package); `cpack -G DEB`
# makes the Debian package. Its maintainer scripts handle the units as
# debhelper's do.
#
# Windows: a zip of one folder, Tavrin, with Tavrin.exe, config.ini in code
# page 936, clean.cmd for the Task Scheduler, the README as README.txt and
# docs/reference.md as reference.txt, all with Windows line ends (Notepad's); scripts/package-windows makes the
# MSI from the same files (packaging/windows/tavrin.wxs).

set(CPACK_PACKAGE_NAME "tavrin")
set(CPACK_PACKAGE_VENDOR "Tavrin")
set(CPACK_PACKAGE_CONTACT "Tavrin developers <tavrin@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps shared folders free of old files")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_STRIP_FILES ON)

set(tavrin_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(tavrin_staged ${PROJECT_BINARY_DIR}/packaging)

if(WIN32)
  # `cpack -G ZIP` in the Windows build (scripts/package-windows makes and
  # checks it); CPACK_STRIP_FILES leaves the symbols out of Tavrin.exe.
  set(TAVRIN_EXAMPLE_DIR "D:\\共享\\daily")
  set(TAVRIN_CONFIG_CHARSET "This file is in code page 936 (GBK), as Tavrin reads it on a Chinese Windows system.")
  set(TAVRIN_CONFIG_TIMER_NOTE "A Task Scheduler task (see the README) cleans at a time of its own (schtasks /ST), not at this one.")
  configure_file(${tavrin_packaging}/config.ini.in ${tavrin_staged}/config-utf8.ini @ONLY
    NEWLINE_STYLE CRLF)
  # Windows reads a file without a byte-order mark in its ANSI code page.
  find_program(ICONV iconv REQUIRED)
  execute_process(
    COMMAND ${ICONV} -f UTF-8 -t CP936 ${tavrin_staged}/config-utf8.ini
    OUTPUT_FILE ${tavrin_staged}/config.ini
    RESULT_VARIABLE tavrin_iconv_result)
  if(NOT tavrin_iconv_result EQUAL 0)
    message(FATAL_ERROR "iconv could not write config.ini in code page 936")
  endif()

  # The texts with CR LF, read again when they change.
  foreach(text README.md:README.txt docs/reference.md:reference.txt
      packaging/windows/clean.cmd:clean.cmd)
    string(REPLACE ":" ";" text "${text}")
    list(GET text 0 tavrin_text_source)
    list(GET text 1 tavrin_text_name)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${tavrin_text_source})
    file(READ ${PROJECT_SOURCE_DIR}/${tavrin_text_source} tavrin_text)
    string(REPLACE "\r\n" "\n" tavrin_text "${tavrin_text}")
    string(REPLACE "\n" "\r\n" tavrin_text "${tavrin_text}")
    file(WRITE ${tavrin_staged}/${tavrin_text_name} "${tavrin_text}")
  endforeach()

  # One folder, named as the one the README's examples use (C:\Tavrin).
  if(TARGET Tavrin)
    install(TARGETS Tavrin RUNTIME DESTINATION Tavrin)
  endif()
  install(FILES ${tavrin_staged}/config.ini ${tavrin_staged}/README.txt
    ${tavrin_staged}/reference.txt ${tavrin_staged}/clean.cmd DESTINATION Tavrin)

  set(CPACK_GENERATOR "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "Tavrin-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "The root the install tree goes into" FORCE)
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(TAVRIN_EXAMPLE_DIR "/srv/share/daily")
set(TAVRIN_CONFIG_CHARSET "This file is read in the locale's character set (UTF-8 here), or as UTF-8 when it opens with a byte-order mark.")
set(TAVRIN_CONFIG_TIMER_NOTE "tavrin-clean.timer (systemd) cleans at a time of its own (OnCalendar=), not at this one.")
configure_file(${tavrin_packaging}/config.ini.in ${tavrin_staged}/config.ini @ONLY)

# Not /opt: a package that ships /opt owns it, and dpkg then warns on purge
# that the folder, which holds other programs, is not empty.
install(TARGETS Tavrin RUNTIME DESTINATION usr/lib/tavrin)
# The strip of CPack (and of `cmake --install --strip`) keeps the compilers'
# .comment section, which Debian's strip removes: so do we, once stripped.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/lib/tavrin/Tavrin\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
install(FILES ${tavrin_staged}/config.ini DESTINATION etc/tavrin)
file(MAKE_DIRECTORY ${tavrin_staged}/links)
file(CREATE_LINK /etc/tavrin/config.ini ${tavrin_staged}/links/config.ini SYMBOLIC)
install(FILES ${tavrin_staged}/links/config.ini DESTINATION usr/lib/tavrin)
# Inside /usr a link is relative, as Debian's policy wants.
file(CREATE_LINK ../lib/tavrin/Tavrin ${tavrin_staged}/links/tavrin SYMBOLIC)
install(FILES ${tavrin_staged}/links/tavrin DESTINATION usr/bin)

install(FILES ${tavrin_packaging}/tavrin.desktop DESTINATION usr/share/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${tavrin_packaging}/icons/${size}x${size}/tavrin.png
    DESTINATION usr/share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES
  ${tavrin_packaging}/systemd/tavrin-clean.service
  ${tavrin_packaging}/systemd/tavrin-clean.timer
  DESTINATION lib/systemd/system)

set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "1")
# The changelog names the package's own version, release included.
set(TAVRIN_DEB_VERSION "${CPACK_DEBIAN_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
configure_file(${tavrin_packaging}/debian/changelog ${tavrin_staged}/changelog @ONLY)
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9nc ${tavrin_staged}/changelog
  OUTPUT_FILE ${tavrin_staged}/changelog.Debian.gz)
install(FILES ${tavrin_packaging}/debian/copyright ${tavrin_staged}/changelog.Debian.gz
  ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION usr/share/doc/tavrin)
execute_process(COMMAND ${GZIP} -9nc ${tavrin_packaging}/tavrin.1
  OUTPUT_FILE ${tavrin_staged}/tavrin.1.gz)
install(FILES ${tavrin_staged}/tavrin.1.gz DESTINATION usr/share/man/man1)
# The settings file's page, tavrin.ini(5).
execute_process(COMMAND ${GZIP} -9nc ${tavrin_packaging}/tavrin.ini.5
  OUTPUT_FILE ${tavrin_staged}/tavrin.ini.5.gz)
install(FILES ${tavrin_staged}/tavrin.ini.5.gz DESTINATION usr/share/man/man5)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${tavrin_packaging}/tavrin.1 ${tavrin_packaging}/tavrin.ini.5)
install(FILES ${tavrin_packaging}/debian/lintian-overrides
  DESTINATION usr/share/lintian/overrides RENAME tavrin)

file(WRITE ${tavrin_staged}/conffiles "/etc/tavrin/config.ini\n")
# The units as dh_installsystemd would handle them: the timer stays off until
# enabled; a removal stops both units and masks them, a purge forgets their
# enablement; systemd reloads its units wherever it runs.
foreach(script postinst prerm postrm)
  configure_file(${tavrin_packaging}/debian/${script} ${tavrin_staged}/${script} COPYONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface is Chinese: without a font that holds its characters every
# label is boxes. CPack adds the libraries' dependencies to this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
# CPack puts the summary above it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tavrin empties a fixed set of folders of files older than a number of days
(by creation or by modification date) and removes the subfolders left
empty; files with the extensions exe, db, hht and bat go whatever their
age. It runs as a window with a daily schedule, or without a display from
the system's scheduler (tavrin-clean.timer); tavrin --dry-run shows what
a clean would delete, and why.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${tavrin_staged}/conffiles ${tavrin_staged}/postinst
  ${tavrin_staged}/prerm ${tavrin_staged}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
