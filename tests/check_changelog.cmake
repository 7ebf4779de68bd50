# The changelog's newest entry is the version the build carries: a release
# whose tools print one version and whose changelog ends at another misleads
# whoever reads either.
# Arguments: -DCHANGELOG=path -DVERSION=x.y.z
file(STRINGS "${CHANGELOG}" headings REGEX "^## ")
list(LENGTH headings count)
if(count EQUAL 0)
  message(FATAL_ERROR "${CHANGELOG} has no version heading (## x.y.z)")
endif()
list(GET headings 0 top)
if(NOT top MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "${CHANGELOG}: the first heading '${top}' names no version")
endif()
if(NOT CMAKE_MATCH_1 VERSION_EQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} starts at ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()
message(STATUS "${CHANGELOG} starts at ${VERSION}")
