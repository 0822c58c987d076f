# Installation: the program folder (programs, clip, icon, help) under lib/cartolan, a
# launcher on PATH, and the desktop entry, MIME type and icons system-wide.
include(GNUInstallDirs)
set(CARTOLAN_PROGRAM_FOLDER ${CMAKE_INSTALL_LIBDIR}/cartolan)

if(CARTOLAN_BUILD_GUI)
    install(TARGETS cartolan cartolan-search RUNTIME DESTINATION ${CARTOLAN_PROGRAM_FOLDER})
    install(FILES ${CMAKE_SOURCE_DIR}/src/app/resources/searching.gif ${CMAKE_SOURCE_DIR}/src/app/resources/results.png
            DESTINATION ${CARTOLAN_PROGRAM_FOLDER})
    install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/cartolan.qch ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/cartolan.qhc
            DESTINATION ${CARTOLAN_PROGRAM_FOLDER} OPTIONAL)
    if(TARGET cartolan-demo-shops)
        install(TARGETS cartolan-demo-shops RUNTIME DESTINATION ${CARTOLAN_PROGRAM_FOLDER})
    endif()

    foreach(tool cartolan cartolan-search)
        file(WRITE ${CMAKE_BINARY_DIR}/launchers/${tool}
             "#!/bin/sh\nexec \"$(dirname \"$(readlink -f \"$0\")\")/../${CARTOLAN_PROGRAM_FOLDER}/${tool}\" \"$@\"\n")
        install(PROGRAMS ${CMAKE_BINARY_DIR}/launchers/${tool} DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()

    install(FILES ${CMAKE_SOURCE_DIR}/packaging/cartolan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/cartolan-results.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
    install(FILES ${CMAKE_SOURCE_DIR}/src/app/resources/cartolan.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
    install(FILES ${CMAKE_SOURCE_DIR}/src/app/resources/results.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/mimetypes
            RENAME application-x-cartolan-results.png)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cartolan)
set(CPACK_PACKAGE_VENDOR "Brimvex Software")
set(CPACK_PACKAGE_CONTACT "Brimvex Software <support@brimvex.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shopping search across several services in one list")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The help viewer reads its collection through Qt's SQLite driver, loaded at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-liberation2")
include(CPack)
