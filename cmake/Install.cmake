# `cmake --install BUILD [--prefix DIR]`: the two programs, a menu entry for
# each and their icons in the hicolor theme, where desktops look for them.
include(GNUInstallDirs)

install(TARGETS orvane corvina RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/orvane.desktop packaging/corvina.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(program orvane corvina)
  install(FILES assets/${program}-48.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
          RENAME ${program}.png)
  install(FILES assets/${program}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()
