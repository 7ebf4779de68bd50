# The project's warning level, applied to each of its own targets.
function(kalvor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wformat=2)
endfunction()
