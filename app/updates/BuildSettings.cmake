# The build's update feed, build number and support address: each must be
# safe inside a C++ string and form the URL it stands for.
function(dorv_check_build_settings)
  if(NOT DORV_UPDATE_FEED_URL STREQUAL ""
     AND NOT DORV_UPDATE_FEED_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/%+=&?-]*)?$")
    message(FATAL_ERROR "DORV_UPDATE_FEED_URL must be an https address with a host: ${DORV_UPDATE_FEED_URL}")
  endif()
  if(NOT DORV_BUILD_NUMBER MATCHES "^[A-Za-z0-9._+-]*$")
    message(FATAL_ERROR "DORV_BUILD_NUMBER may hold only letters, digits and . _ + -: ${DORV_BUILD_NUMBER}")
  endif()
  if(NOT DORV_SUPPORT_EMAIL MATCHES "^[A-Za-z0-9._+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$")
    message(FATAL_ERROR "DORV_SUPPORT_EMAIL must form a mailto: address (one @, no blank or URL-special "
                        "character): ${DORV_SUPPORT_EMAIL}")
  endif()
endfunction()

# Run as a script (cmake -D... -P), checks the values given on its command line.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  dorv_check_build_settings()
endif()
