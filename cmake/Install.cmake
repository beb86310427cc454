# `cmake --install`: the application folder PREFIX/lib/corvelle (the executable, its resources
# and app.json, which marks the folder as an installed one that updates may replace), a link
# PREFIX/bin/corvelle, and a desktop entry. A build run in place has no app.json.

set(ZORLAN_APP_FOLDER "lib/corvelle")
set(ZORLAN_BUNDLE_IDENTIFIER "com.corvelle.tovrin")
file(WRITE "${PROJECT_BINARY_DIR}/install/app.json"
     "{\"identifier\":\"${ZORLAN_BUNDLE_IDENTIFIER}\",\"version\":\"${ZORLAN_APP_VERSION}\",\"executable\":\"corvelle\"}")

install(TARGETS corvelle RUNTIME DESTINATION "${ZORLAN_APP_FOLDER}")
install(DIRECTORY "${PROJECT_BINARY_DIR}/bin/resources" DESTINATION "${ZORLAN_APP_FOLDER}"
        USE_SOURCE_PERMISSIONS)
install(FILES "${PROJECT_BINARY_DIR}/install/app.json" DESTINATION "${ZORLAN_APP_FOLDER}")
install(CODE [[
  set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${prefix}/bin" "${prefix}/share/applications")
  file(CREATE_LINK "../lib/corvelle/corvelle" "${prefix}/bin/corvelle" SYMBOLIC)
  message(STATUS "Installing: ${prefix}/bin/corvelle")
  file(WRITE "${prefix}/share/applications/corvelle.desktop"
"[Desktop Entry]
Type=Application
Name=Corvelle
Comment=Your desktop companion
Exec=\"${CMAKE_INSTALL_PREFIX}/bin/corvelle\"
Terminal=false
Categories=Utility;
")
  message(STATUS "Installing: ${prefix}/share/applications/corvelle.desktop")
]])
