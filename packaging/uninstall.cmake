# Removes what `cmake --install` put in place, as its install_manifest.txt
# lists it (under DESTDIR when that is set). A link in an agent's include
# directory that no longer points into this install (a package has since
# put its own there) is left alone, and so is anything that is gone already.
# Directories are left: they may hold files of others.
set(manifest "${BINARY_DIR}/install_manifest.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "nothing to uninstall: ${manifest} does not exist (run cmake --install first)")
endif()
file(STRINGS "${manifest}" paths)
foreach(path IN LISTS paths)
  set(file "$ENV{DESTDIR}${path}")
  if(IS_SYMLINK "${file}")
    file(READ_SYMLINK "${file}" target)
    string(FIND "${target}" "${INSTALL_PREFIX}/" at)
    if(NOT at EQUAL 0)
      message(STATUS "Left (now another install's): ${file} -> ${target}")
      continue()
    endif()
  elseif(NOT EXISTS "${file}")
    continue()
  endif()
  message(STATUS "Removing: ${file}")
  file(REMOVE "${file}")
endforeach()
