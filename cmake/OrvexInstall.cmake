# What an installation holds: the one list that `cmake --install`,
# scripts/bundle (an install into a staging folder, made into one
# self-extracting file) and Orvex-Setup (which copies that folder) all take.
#
#   component product  the install folder's content, laid out as the host
#                      expects it: programs side by side, webext/, gstreamer/,
#                      resource/, the icon the desktop entries show
#   component setup    the installer and its product.ini (only the bundle
#                      stages them; EXCLUDE_FROM_ALL)
#
# The entries outside the install folder (desktop and menu entries, the
# polkit action, the install record) name the folder the product lands in,
# which only the installer knows: Orvex-Setup writes them (tools/setup).
#
# Modes are set here, not left to the umask: folders and programs 0755, all
# other files 0644.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/Orvex CACHE PATH "the install folder" FORCE)
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(ORVEX_PROGRAM_MODE
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(ORVEX_DATA_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(ORVEX_BUILD_HOST)
  # The host and the helper programs it starts from its own folder: the
  # local-script helper and the on-screen input helper.
  install(TARGETS Orvex orvex-local-script InputHelper
    RUNTIME DESTINATION . PERMISSIONS ${ORVEX_PROGRAM_MODE} COMPONENT product)
  # Modules loaded by the web processes, each folder scanned whole.
  install(TARGETS orvex-webext
    LIBRARY DESTINATION webext PERMISSIONS ${ORVEX_DATA_MODE} COMPONENT product)
  install(TARGETS orvex-mediasrc
    LIBRARY DESTINATION gstreamer PERMISSIONS ${ORVEX_DATA_MODE} COMPONENT product)
  install(FILES ${ORVEX_RUNTIME_DIR}/Orvex.png
    DESTINATION . PERMISSIONS ${ORVEX_DATA_MODE} COMPONENT product)
endif()
install(FILES ${ORVEX_RUNTIME_DIR}/resource/app.pkg
  DESTINATION resource PERMISSIONS ${ORVEX_DATA_MODE} COMPONENT product)
install(TARGETS Orvex-Uninstaller
  RUNTIME DESTINATION . PERMISSIONS ${ORVEX_PROGRAM_MODE} COMPONENT product)

install(TARGETS Orvex-Setup
  RUNTIME DESTINATION . PERMISSIONS ${ORVEX_PROGRAM_MODE} COMPONENT setup EXCLUDE_FROM_ALL)
install(FILES ${ORVEX_RUNTIME_DIR}/product.ini
  DESTINATION . PERMISSIONS ${ORVEX_DATA_MODE} COMPONENT setup EXCLUDE_FROM_ALL)
