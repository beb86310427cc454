find_program(NPM_EXECUTABLE npm REQUIRED)

# Installs the pinned npm packages of `dir` with `npm ci`. npm writes node_modules/.package-lock.json
# on every install, so this runs only when node_modules is missing or the lock file is newer than
# the installed packages. Sets `out_var` to that file, for rules that need the packages.
function(zorlan_npm_packages dir out_var comment)
  set(installed ${dir}/node_modules/.package-lock.json)
  add_custom_command(
    OUTPUT ${installed}
    COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund
    DEPENDS ${dir}/package-lock.json
    WORKING_DIRECTORY ${dir}
    COMMENT "${comment}"
    VERBATIM)
  set(${out_var} ${installed} PARENT_SCOPE)
endfunction()
