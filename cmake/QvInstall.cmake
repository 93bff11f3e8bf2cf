# The installed layout, as the program expects it: the program in <prefix>/lib/quarvel-visualizer,
# beside the folder "quarvel_visualizer" that holds its resources (the package root that the
# program looks for next to itself), a link to it in <prefix>/bin, the Access ODBC driver in
# <prefix>/lib, and a desktop entry named after the application id. Installing registers nothing:
# the README says how to register the installed driver with unixODBC.
include(GNUInstallDirs)
set(QV_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/quarvel-visualizer)
set(QV_APP_ID "corvath.quarvel.3d.v${PROJECT_VERSION}")

install(PROGRAMS $<TARGET_FILE:quarvel_visualizer> DESTINATION ${QV_INSTALL_PROGRAM_DIR}
  RENAME quarvel-visualizer)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${QV_INSTALL_PROGRAM_DIR}/quarvel_visualizer/resources)
install(TARGETS quarvel_access_odbc LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The link and the desktop entry name absolute places under the prefix, which `cmake --install
# --prefix` may choose only now.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(program \"\${CMAKE_INSTALL_PREFIX}/${QV_INSTALL_PROGRAM_DIR}/quarvel-visualizer\")
  file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\" \"\${root}/${CMAKE_INSTALL_DATADIR}/applications\")
  file(CREATE_LINK \"../${QV_INSTALL_PROGRAM_DIR}/quarvel-visualizer\"
       \"\${root}/${CMAKE_INSTALL_BINDIR}/quarvel-visualizer\" SYMBOLIC)
  file(WRITE \"\${root}/${CMAKE_INSTALL_DATADIR}/applications/${QV_APP_ID}.desktop\" \"[Desktop Entry]
Type=Application
Name=QUARVEL 3D Visualizer
Comment=3D views and exports of construction takeoff databases
Exec=\${program}
Icon=\${CMAKE_INSTALL_PREFIX}/${QV_INSTALL_PROGRAM_DIR}/quarvel_visualizer/resources/icon.ico
Terminal=false
Categories=Graphics;Engineering;
\")
  message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_DATADIR}/applications/${QV_APP_ID}.desktop\")
")
