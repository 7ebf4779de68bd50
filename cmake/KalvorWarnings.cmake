# The project's warning level, applied to each of its own targets. Warnings
# are errors only where the project asks for it (its test command sets
# KALVOR_WERROR): a codec build that adds the project, or a packager with a
# newer compiler, gets the warnings without a failed build.
option(KALVOR_WERROR "Treat the project's warnings as errors" OFF)
function(kalvor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2
                         $<$<BOOL:${KALVOR_WERROR}>:-Werror>)
endfunction()
