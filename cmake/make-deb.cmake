# Builds the Debian package from a build folder's install rules; run as a script (cmake -P) by the
# package-deb target.
#
#   -D BUILD_DIR=<Linux build folder>   -D WORK_DIR=<scratch folder, emptied first>
#   -D OUTPUT=<package.deb>             -D PACKAGE=<name>   -D VERSION=<x.y.z>
#   -D SOURCE_DIR=<native/linux: changelog, manual page>
#
# The dependencies are computed from the binaries (dpkg-shlibdeps), as a Debian build would.
cmake_minimum_required(VERSION 3.25)

foreach(required BUILD_DIR WORK_DIR OUTPUT PACKAGE VERSION SOURCE_DIR)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "make-deb: ${required} is not set")
    endif()
endforeach()
foreach(tool dpkg-deb dpkg-shlibdeps gzip strip)
    find_program(tool_path_${tool} ${tool})
    if(NOT tool_path_${tool})
        message(FATAL_ERROR "make-deb: ${tool} is needed (Debian: dpkg-dev)")
    endif()
endforeach()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "make-deb: ${ARGN} failed:\n${output}")
    endif()
    set(run_output "${output}" PARENT_SCOPE)
endfunction()

set(root "${WORK_DIR}/root")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${root}/DEBIAN")
run(${CMAKE_COMMAND} -E env DESTDIR=${root}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --component deb --prefix /usr)

set(doc "${root}/usr/share/doc/${PACKAGE}")
file(MAKE_DIRECTORY "${doc}" "${root}/usr/share/man/man1")
# gzip -n: no name or time stamp inside, so the same sources give the same package.
execute_process(COMMAND gzip -9n -c "${SOURCE_DIR}/changelog" OUTPUT_FILE "${doc}/changelog.gz")
execute_process(COMMAND gzip -9n -c "${SOURCE_DIR}/brevant-portal-tray.1"
                OUTPUT_FILE "${root}/usr/share/man/man1/brevant-portal-tray.1.gz")

# Every ELF file of the package: the program and the modules it loads.
file(GLOB_RECURSE binaries LIST_DIRECTORIES false "${root}/usr/bin/*" "${root}/usr/lib/*")
if(NOT binaries)
    message(FATAL_ERROR "make-deb: the install rules put no program into ${root}")
endif()
# Stripped as a Debian build strips: no symbols, no compiler notes.
foreach(binary IN LISTS binaries)
    run(strip --strip-unneeded --remove-section=.comment --remove-section=.note "${binary}")
endforeach()
file(WRITE "${WORK_DIR}/debian/control" "Source: ${PACKAGE}\n\nPackage: ${PACKAGE}\nArchitecture: amd64\n")
set(shlibdeps_arguments)
foreach(binary IN LISTS binaries)
    list(APPEND shlibdeps_arguments "-e${binary}")
endforeach()
execute_process(COMMAND dpkg-shlibdeps -O ${shlibdeps_arguments}
                WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE shlibs ERROR_VARIABLE shlibs_errors)
if(NOT status EQUAL 0 OR NOT shlibs MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "make-deb: dpkg-shlibdeps failed:\n${shlibs}${shlibs_errors}")
endif()
set(depends "${CMAKE_MATCH_1}")

# Installed-Size counts kibibytes per file, rounded up, as dpkg-gencontrol does.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
list(SORT files)
set(kib 0)
set(md5sums "")
foreach(file IN LISTS files)
    file(SIZE "${root}/${file}" size)
    math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    file(MD5 "${root}/${file}" sum)
    string(APPEND md5sums "${sum}  ${file}\n")
endforeach()
file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
file(WRITE "${root}/DEBIAN/control" "Package: ${PACKAGE}
Version: ${VERSION}
Architecture: amd64
Maintainer: \"Brevant, LLC\" <support@brevant.example>
Installed-Size: ${kib}
Depends: ${depends}
Section: utils
Priority: optional
Homepage: https://www.brevant.example
Description: Brevant Corvane Portal system-tray helper
 A notification-area icon that puts Brevant's IT support within a click:
 its menu opens the support portal (a new ticket, the ticket list, the
 portal home) in a dedicated browser window, opens the remote-support page,
 writes to or copies the support contact details, and shows a contact card.
 It starts at login once it has run.
")

# Plain permissions whatever the umask of the build; root owns everything in the package.
file(GLOB_RECURSE all LIST_DIRECTORIES true "${root}/*")
foreach(path IN LISTS all)
    if(IS_DIRECTORY "${path}")
        file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    elseif(NOT path MATCHES "/usr/bin/" AND NOT path MATCHES "/usr/lib/brevant-portal-tray/[^/.]+$")
        file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
file(CHMOD "${root}" "${root}/DEBIAN" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The maintainer scripts: the card's AppArmor profile in place where the system can use it.
foreach(script postinst postrm)
    file(COPY "${SOURCE_DIR}/maintainer/${script}" DESTINATION "${root}/DEBIAN"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
endforeach()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
run(dpkg-deb --root-owner-group -Zxz --build "${root}" "${OUTPUT}")
message(STATUS "Debian package: ${OUTPUT}")
