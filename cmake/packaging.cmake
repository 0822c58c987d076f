# Installation: the program folder (programs, clip, icons, help) under lib/cartolan, a
# launcher on PATH, and system-wide the desktop entry, MIME type, icons, AppStream metadata,
# manual pages, bash completion and the Debian copyright and changelog.
include(GNUInstallDirs)
set(CARTOLAN_PROGRAM_FOLDER ${CMAKE_INSTALL_LIBDIR}/cartolan)
set(CARTOLAN_DOC_FOLDER ${CMAKE_INSTALL_DATADIR}/doc/cartolan)
set(CARTOLAN_HOMEPAGE "https://www.brimvex.com/cartolan/" CACHE STRING
    "Cartolan's web page, named in the AppStream metadata (which shows its cartolan-window.png)")
# Directories the install creates do not depend on the umask of whoever packs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The newest changelog entry is the release: its version must be the project's, and its
# date dates the manual pages and the AppStream release.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT CHANGELOG_TOP MATCHES "^cartolan \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the first entry must be for version ${PROJECT_VERSION}")
endif()
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT CHANGELOG_TRAILER MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: the first entry's trailer has no date")
endif()
set(release_day ${CMAKE_MATCH_1})
set(release_month_abbrev ${CMAKE_MATCH_2})
set(release_year ${CMAKE_MATCH_3})
set(months Jan January Feb February Mar March Apr April May May Jun June
           Jul July Aug August Sep September Oct October Nov November Dec December)
list(FIND months ${release_month_abbrev} month_index)
math(EXPR month_name_index "${month_index} + 1")
list(GET months ${month_name_index} release_month_name)
math(EXPR release_month "${month_index} / 2 + 1")
string(LENGTH "${release_day}" day_length)
if(day_length EQUAL 1)
    set(release_day 0${release_day})
endif()
if(release_month LESS 10)
    set(release_month 0${release_month})
endif()
set(CARTOLAN_RELEASE_DATE ${release_year}-${release_month}-${release_day})
set(CARTOLAN_RELEASE_MONTH "${release_month_name} ${release_year}")

# The presets for adding a shop. The demo's source files stay in the build tree: an installed
# Cartolan must not search shops that exist only on a developer's machine.
install(FILES ${CARTOLAN_PRESETS} DESTINATION ${CMAKE_INSTALL_DATADIR}/cartolan/presets)

if(CARTOLAN_BUILD_GUI)
    install(TARGETS cartolan cartolan-search cartolan-watch cartolan-source RUNTIME DESTINATION ${CARTOLAN_PROGRAM_FOLDER})
    # In a folder of their own: libraries right under lib/ would have the package run ldconfig,
    # which private modules have no use for.
    install(TARGETS cartolan_helpviewer cartolan_print cartolan_watchwindow cartolan_chart cartolan_sourcesmodule
            LIBRARY DESTINATION ${CARTOLAN_PROGRAM_FOLDER}/modules)
    foreach(entry ${PROGRAM_FOLDER_FILES})
        string(REGEX REPLACE "=.*" "" name ${entry})
        install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name} DESTINATION ${CARTOLAN_PROGRAM_FOLDER})
    endforeach()
    install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/cartolan.qch ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/cartolan.qhc
            DESTINATION ${CARTOLAN_PROGRAM_FOLDER} OPTIONAL)
    if(TARGET cartolan-demo-shops)
        install(TARGETS cartolan-demo-shops RUNTIME DESTINATION ${CARTOLAN_PROGRAM_FOLDER})
    endif()

    foreach(tool cartolan cartolan-search cartolan-watch cartolan-source)
        file(WRITE ${CMAKE_BINARY_DIR}/launchers/${tool}
             "#!/bin/sh\nexec \"$(dirname \"$(readlink -f \"$0\")\")/../${CARTOLAN_PROGRAM_FOLDER}/${tool}\" \"$@\"\n")
        install(PROGRAMS ${CMAKE_BINARY_DIR}/launchers/${tool} DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()

    install(FILES ${CMAKE_SOURCE_DIR}/packaging/cartolan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/cartolan-results.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/app/resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/com.brimvex.cartolan.metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/packaging/com.brimvex.cartolan.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/com.brimvex.cartolan.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/cartolan-search.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME cartolan-search)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CARTOLAN_DOC_FOLDER})
    # Off until the user enables the timer (README): a package does not start user services.
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/cartolan-watch.service ${CMAKE_SOURCE_DIR}/packaging/cartolan-watch.timer
            DESTINATION lib/systemd/user)

    # Manual pages and the changelog, compressed as Debian wants them (gzip -9n: no name or
    # time stamp inside, so an unchanged page packs to the same bytes). The command-line
    # tool's page is made from its own --help and --version by help2man, so it cannot drift
    # from the program; sanitizer builds skip it, as running their tool may report leaks.
    find_program(GZIP_PROGRAM gzip)
    find_program(HELP2MAN_PROGRAM help2man)
    set(DOCS ${CMAKE_BINARY_DIR}/packaging)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/cartolan.1.in ${DOCS}/cartolan.1 @ONLY)
    set(DOC_OUTPUTS)
    if(GZIP_PROGRAM)
        add_custom_command(OUTPUT ${DOCS}/changelog.gz
            COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${DOCS}/changelog.gz
            DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
        add_custom_command(OUTPUT ${DOCS}/cartolan.1.gz
            COMMAND ${GZIP_PROGRAM} -9n -c ${DOCS}/cartolan.1 > ${DOCS}/cartolan.1.gz
            DEPENDS ${DOCS}/cartolan.1 VERBATIM)
        list(APPEND DOC_OUTPUTS ${DOCS}/changelog.gz ${DOCS}/cartolan.1.gz)
        install(FILES ${DOCS}/changelog.gz DESTINATION ${CARTOLAN_DOC_FOLDER})
        install(FILES ${DOCS}/cartolan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        if(HELP2MAN_PROGRAM AND NOT CARTOLAN_SANITIZE)
            foreach(tool cartolan-search cartolan-watch cartolan-source)
                add_custom_command(OUTPUT ${DOCS}/${tool}.1.gz
                    COMMAND ${HELP2MAN_PROGRAM} --no-info --no-discard-stderr
                            --include ${CMAKE_SOURCE_DIR}/packaging/${tool}.h2m
                            --output ${DOCS}/${tool}.1 $<TARGET_FILE:${tool}>
                    COMMAND ${GZIP_PROGRAM} -9nf ${DOCS}/${tool}.1
                    DEPENDS ${tool} ${CMAKE_SOURCE_DIR}/packaging/${tool}.h2m VERBATIM)
                list(APPEND DOC_OUTPUTS ${DOCS}/${tool}.1.gz)
                install(FILES ${DOCS}/${tool}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
            endforeach()
        else()
            message(STATUS "help2man not found or a sanitizer build: no manual pages for the commands")
        endif()
    else()
        message(STATUS "gzip not found: no manual pages or changelog to install")
    endif()
    add_custom_target(package_docs ALL DEPENDS ${DOC_OUTPUTS})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cartolan)
set(CPACK_PACKAGE_VENDOR "Brimvex Software")
set(CPACK_PACKAGE_CONTACT "Brimvex Software <support@brimvex.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shopping search across several services in one list")
set(CPACK_PACKAGE_DESCRIPTION "Cartolan asks up to four shopping search services (BottomDollar, VirtualOutlet,
ShopFind and iMall) for the keywords typed in one of thirteen categories and
gathers every offer in one list. Offers whose description holds every keyword
come first and duplicate links are dropped. The list can be sorted by item,
price or vendor, searched, printed and saved as a results file (.cxr) that
Cartolan opens again, also by double-click in a file manager.

Beside the services it searches sources: shops described by small JSON files,
fetched over HTTPS and read from the Shopify, WooCommerce or schema.org data
they publish or by XPath rules.

The package holds the cartolan window, the cartolan-search command, which
runs the same search without the window and writes a results file, the
cartolan-watch command, which runs watched searches and keeps their price
history for the window's watch list, and the cartolan-source command, which
adds a shop as a source from its address alone and lists, tests, switches
and removes sources.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CARTOLAN_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The help viewer and the watch database use Qt's SQLite driver, loaded at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-liberation2, ca-certificates")
include(CPack)
